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
using tools::SimServer;

const std::string kHeader{"\xFF\xFF\xFF\xFF", 4};

TEST(GameSim, SplitPacketsCarryTheWholeReply) {
  SimServer whole;
  whole.extraData = true;
  const std::string reply = simAnswer(whole, a2sRequest(), "127.0.0.1", 27015).at(0);
  for (int chunk : {16, 50, 1000}) {
    SimServer server = whole;
    server.split = chunk;
    auto packets = simAnswer(server, a2sRequest(), "127.0.0.1", 27015);
    const std::size_t total = (reply.size() + chunk - 1) / chunk;
    ASSERT_EQ(packets.size(), total) << chunk;
    std::string joined;
    for (std::size_t n = 0; n < packets.size(); ++n) {
      const std::string& p = packets[n];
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
  EXPECT_EQ(packets[0].substr(5, 16), std::string("127.0.0.1:27017\0", 16));
  EXPECT_EQ(packets[1].substr(0, 5), kHeader + "I");
  for (const auto& p : packets) {
    auto info = parseInfo(p);
    ASSERT_TRUE(info.ok()) << info.error().text();
    EXPECT_EQ(info->players, 9);
    EXPECT_EQ(info->max, 24);
  }
}

TEST(GameSim, PlayerQueryNeedsTheChallenge) {
  SimServer server;
  server.playerList = {{"Полярник", 31, 2710.5f}, {"ghost_tver", -2, 5}};
  const std::string ask = kHeader + "U";
  auto first = simAnswer(server, ask + std::string(4, '\xFF'), "127.0.0.1", 27015);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], kHeader + "A" + server.challengeBytes);

  auto list = simAnswer(server, ask + server.challengeBytes, "127.0.0.1", 27015);
  ASSERT_EQ(list.size(), 1u);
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
  EXPECT_TRUE(simAnswer(SimServer{}, "hello", "127.0.0.1", 1).empty());
  EXPECT_TRUE(simAnswer(SimServer{}, kHeader + "Z", "127.0.0.1", 1).empty());
}

TEST(GameSim, DescriptionSurvivesItsJsonForm) {
  SimServer s;
  s.name = "ЗЕНТАР | Зомби";
  s.players = 255;
  s.challenge = true;
  s.challengeBytes = std::string("\x00\x01\xFE\xFF", 4);
  s.raw = std::string("\xFF\x00 raw", 6);
  s.delayMs = 120;
  s.truncate = 7;
  s.split = 33;
  s.playerList = {{"a", 1, 2.5f}};
  SimServer back = tools::simServerFrom(tools::simServerJson(s));
  EXPECT_EQ(tools::simServerJson(back), tools::simServerJson(s));
  EXPECT_EQ(back.challengeBytes, s.challengeBytes);
  EXPECT_EQ(back.raw, s.raw);
  EXPECT_FALSE(tools::simServerFrom(tools::simServerJson(SimServer{})).raw);
}

}  // namespace
}  // namespace zentar
