// The simulator's own answers, byte for byte where tests elsewhere rely on them: the split
// packets, the player list and the challenge of the player query.
#include "gamesim/gamesim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "monitor/a2s.h"

namespace zentar {
namespace {

using tools::simAnswer;
using tools::simPlayersAt;
using tools::SimServer;

// Opens the unsplit requests and replies built below; a split packet starts with 0xFE instead of
// the first 0xFF.
const std::string kHeader{"\xFF\xFF\xFF\xFF", 4};

// Takes the unsplit reply as the reference and splits the same description at several sizes, so
// `split` is the only difference between the two answers.
TEST(GameSim, SplitPacketsCarryTheWholeReply) {
  SimServer whole;
  whole.extraData = true;
  const std::string reply = simAnswer(whole, a2sRequest(), "127.0.0.1", 27015).at(0);
  for (int chunk : {16, 50, 1000}) {
    SimServer server = whole;
    server.split = chunk;
    auto packets = simAnswer(server, a2sRequest(), "127.0.0.1", 27015);
    // Rounds up, so a partly filled last packet counts: 50 bytes in chunks of 16 give (50 + 15) /
    // 16 = 4. A reply that fits in one chunk still has to come as one packet with the split
    // header.
    const std::size_t total = (reply.size() + chunk - 1) / chunk;
    ASSERT_EQ(packets.size(), total) << chunk;
    std::string joined;
    for (std::size_t n = 0; n < packets.size(); ++n) {
      const std::string& p = packets[n];
      // The split header takes 12 bytes: marker at 0, id at 4, packet count at 8, packet index at
      // 9, and the payload from 12. A shorter packet must stop the test here, before the reads at
      // fixed offsets below.
      ASSERT_GE(p.size(), 12u);
      EXPECT_EQ(p.substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
      EXPECT_EQ(p.substr(4, 4), packets[0].substr(4, 4)) << "one id for all packets of a reply";
      EXPECT_EQ(static_cast<unsigned char>(p[8]), total);
      EXPECT_EQ(static_cast<unsigned char>(p[9]), n);
      joined += p.substr(12);
    }
    EXPECT_EQ(joined, reply) << chunk;
  }
}

TEST(GameSim, GoldSrcReplyComesFirst) {
  SimServer server;
  server.goldsrc = true;
  server.players = 9;
  server.max = 24;
  auto packets = simAnswer(server, a2sRequest(), "127.0.0.1", 27017);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0].substr(0, 5), kHeader + "m");
  // The old layout puts the server's own address first. The length 16 is the 15 characters plus
  // the terminating zero, which a plain literal would drop from the comparison.
  EXPECT_EQ(packets[0].substr(5, 16), std::string("127.0.0.1:27017\0", 16));
  EXPECT_EQ(packets[1].substr(0, 5), kHeader + "I");
  // Both layouts must parse to the same counts, so a client may use whichever packet it reads
  // first.
  for (const auto& p : packets) {
    auto info = parseInfo(p);
    ASSERT_TRUE(info.ok()) << info.error().text();
    EXPECT_EQ(info->players, 9);
    EXPECT_EQ(info->max, 24);
  }
}

// Walks the two steps of the player query: four 0xFF bytes in place of a challenge earn only the
// challenge, and the same request with that challenge appended earns the list.
TEST(GameSim, PlayerQueryNeedsTheChallenge) {
  SimServer server;
  server.playerList = {{"Полярник", 31, 2710.5f}, {"ghost_tver", -2, 5}};
  const std::string ask = kHeader + "U";
  auto first = simAnswer(server, ask + std::string(4, '\xFF'), "127.0.0.1", 27015);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], kHeader + "A" + server.challengeBytes);

  auto list = simAnswer(server, ask + server.challengeBytes, "127.0.0.1", 27015);
  ASSERT_EQ(list.size(), 1u);
  // The expected list is built by hand: type byte, player count, then for each player an index
  // byte, the zero-terminated name, the score and the time, four bytes each. A score of -2 goes
  // out as FE FF FF FF.
  std::string want = kHeader + "D" + '\x02';
  for (std::size_t i = 0; i < server.playerList.size(); ++i) {
    const auto& p = server.playerList[i];
    want += static_cast<char>(i);
    want += p.name + '\0';
    char bytes[4];
    std::memcpy(bytes, &p.score, 4);  // little-endian on every target we build
    want.append(bytes, 4);
    std::memcpy(bytes, &p.duration, 4);
    want.append(bytes, 4);
  }
  EXPECT_EQ(list[0], want);
}

TEST(GameSim, SilentAndUnknownRequestsGetNothing) {
  SimServer silent;
  silent.silent = true;
  EXPECT_TRUE(simAnswer(silent, a2sRequest(), "127.0.0.1", 1).empty());
  // "hello" lacks the header, while the next request has it but names an unknown type; both must
  // end in no packet at all.
  EXPECT_TRUE(simAnswer(SimServer{}, "hello", "127.0.0.1", 1).empty());
  EXPECT_TRUE(simAnswer(SimServer{}, kHeader + "Z", "127.0.0.1", 1).empty());
}

TEST(GameSim, DescriptionSurvivesItsJsonForm) {
  SimServer s;
  s.name = "ЗЕНТАР | Зомби";
  s.players = 255;
  s.challenge = true;
  // Zero bytes and bytes that are not valid UTF-8 must survive the trip through JSON text. The
  // explicit length keeps the leading zero from ending the string.
  s.challengeBytes = std::string("\x00\x01\xFE\xFF", 4);
  s.raw = std::string("\xFF\x00 raw", 6);
  s.delayMs = 120;
  s.truncate = 7;
  s.split = 33;
  s.playerList = {{"a", 1, 2.5f}};
  SimServer back = tools::simServerFrom(tools::simServerJson(s));
  EXPECT_EQ(tools::simServerJson(back), tools::simServerJson(s));
  // Compared directly as well, because a field missing from the JSON form would be missing on both
  // sides of the comparison above and still match.
  EXPECT_EQ(back.challengeBytes, s.challengeBytes);
  EXPECT_EQ(back.raw, s.raw);
  // An unset `raw` must come back unset; an empty string would count as a reply to send.
  EXPECT_FALSE(tools::simServerFrom(tools::simServerJson(SimServer{})).raw);
}

// The information reply states the list the server serves: its size and its bots.
TEST(GameSim, InfoCountsAgreeWithTheList) {
  for (bool goldsrc : {false, true}) {
    SimServer server;
    server.goldsrc = goldsrc;
    server.players = 30;  // overridden by the list
    server.bots = 9;
    // Three entries, one of them a bot, so the reply must say 3 and 1 instead of 30 and 9. The
    // player with an empty name counts too.
    server.playerList = {{"Иван", 1, 1}, {"BOT a", 0, 1, true}, {"", 0, 0}};
    for (const auto& p : simAnswer(server, a2sRequest(), "127.0.0.1", 27015)) {
      auto info = parseInfo(p);
      ASSERT_TRUE(info.ok()) << info.error().text();
      EXPECT_EQ(info->players, 3) << goldsrc;
      EXPECT_EQ(info->bots, 1) << goldsrc;
    }
  }
  // Without a list, the stated counts are the description's.
  SimServer bare;
  bare.players = 12;
  bare.bots = 3;
  auto info = parseInfo(simAnswer(bare, a2sRequest(), "127.0.0.1", 27015).at(0));
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->players, 12);
  EXPECT_EQ(info->bots, 3);
}

// A live server's players play on: times grow by the seconds passed, scores move, the list
// keeps its players and order; a server that is not live serves its list as described.
TEST(GameSim, LivePlayersPlayOn) {
  SimServer server;
  server.live = true;
  // All six start with the same score and time, so any later difference between them comes from
  // their pace alone.
  for (int i = 0; i < 6; ++i) server.playerList.push_back({"p" + std::to_string(i), 10, 100});
  const auto start = simPlayersAt(server, 0);
  const auto later = simPlayersAt(server, 120);
  const auto latest = simPlayersAt(server, 600);
  ASSERT_EQ(later.size(), start.size());
  bool moved = false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    EXPECT_EQ(start[i].score, 10);
    EXPECT_EQ(start[i].duration, 100);
    EXPECT_EQ(later[i].name, start[i].name);
    EXPECT_EQ(later[i].duration, 220);
    EXPECT_EQ(latest[i].duration, 700);
    // Gathered over all players, since a single score may happen to be equal at 120 and 600
    // seconds.
    moved = moved || later[i].score != latest[i].score;
    EXPECT_GT(latest[i].score, start[i].score) << "mostly up";
  }
  EXPECT_TRUE(moved);
  // Different paces: after ten minutes not everyone has the same score.
  bool differ = false;
  for (const auto& p : latest) differ = differ || p.score != latest[0].score;
  EXPECT_TRUE(differ);

  SimServer still = server;
  still.live = false;
  const auto same = simPlayersAt(still, 600);
  for (const auto& p : same) {
    EXPECT_EQ(p.score, 10);
    EXPECT_EQ(p.duration, 100);
  }
  // And over the wire: the list answered after `elapsed` is the one played on.
  const std::string ask = kHeader + "U" + server.challengeBytes;
  // The request already carries the challenge, so one call returns the list. The last argument is
  // the elapsed seconds: the times alone, 700 against 100, make the two replies differ.
  auto reply = simAnswer(server, ask, "127.0.0.1", 27015, 600);
  auto fresh = simAnswer(server, ask, "127.0.0.1", 27015, 0);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_NE(reply[0], fresh[0]);
}

TEST(GameSim, OldServerAnswersThePlayerQueryAtOnce) {
  SimServer server;
  server.playersAtOnce = true;
  server.playerList = {{"a", 1, 1}};
  // The same placeholder that earns a challenge from an ordinary server must get the list straight
  // away here.
  const std::string ask = kHeader + "U" + std::string(4, '\xFF');
  auto got = simAnswer(server, ask, "127.0.0.1", 27015);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(0, 6), kHeader + "D" + '\x01');
  // `rawPlayers` replaces the built list and is sent as it stands, with no header put in front.
  server.rawPlayers = std::string("\xFE\xFF\xFF\xFFjunk", 8);
  EXPECT_EQ(simAnswer(server, ask, "127.0.0.1", 27015).at(0), *server.rawPlayers);
}

TEST(GameSim, CardFieldsSurviveTheJsonForm) {
  SimServer s;
  s.password = true;
  s.live = true;
  s.playersAtOnce = true;
  s.rawPlayers = std::string("\x00\xFF", 2);
  // The second entry leaves the bot flag out, so both values of the flag are checked after the
  // round trip.
  s.playerList = {{"BOT x", 3, 4.5f, true}, {"y", -1, 0}};
  SimServer back = tools::simServerFrom(tools::simServerJson(s));
  EXPECT_TRUE(back.password);
  EXPECT_TRUE(back.live);
  EXPECT_TRUE(back.playersAtOnce);
  EXPECT_EQ(back.rawPlayers, s.rawPlayers);
  ASSERT_EQ(back.playerList.size(), 2u);
  EXPECT_TRUE(back.playerList[0].bot);
  EXPECT_FALSE(back.playerList[1].bot);
  EXPECT_FALSE(tools::simServerFrom(tools::simServerJson(SimServer{})).rawPlayers);
}

}  // namespace
}  // namespace zentar
