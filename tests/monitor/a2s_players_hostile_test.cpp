// The player list against every damage a datagram can take: each cut of a real reply, each byte
// changed, and random datagrams. Whatever comes, the walk stays inside the reply and keeps its
// promises: never more players than stated, names valid UTF-8 and short, times finite and not
// negative, and a cut reply gives the players it holds whole, in order, and nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "monitor/a2s_players.h"
#include "support/gamesim.h"

namespace zentar {
namespace {

using tools::simUnhex;

// Captured from zentar-gamesim (the same list as a2s_players_test.cpp's).
const std::string kList = simUnhex(
    "ffffffff440400d09fd0bed0bbd18fd180d0bdd0b8d0ba001f0000000068294501546f6d2026204a657272"
    "7900feffffff000082420200000000000000404003424f5420f09f94a5000700000000006145");

std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).len) ++n;
  return n;
}

// The promises every answer keeps; returns the failed one, or "".
std::string broken(std::string_view reply) {
  auto got = parsePlayers(reply);
  if (!got.ok()) return got.error().text().empty() ? "a failure without text" : "";
  if (reply.size() < 6) return "a list from a reply without a count";
  if (got->size() > static_cast<unsigned char>(reply[5])) return "more players than stated";
  // Each player takes at least 10 bytes: index, the name's zero, score and time.
  if (got->size() * 10 > reply.size() - 6) return "more players than the bytes hold";
  for (const auto& p : *got) {
    if (!validUtf8(p.name)) return "a name that is not UTF-8";
    if (chars(p.name) > kPlayerNameMax + 1) return "a name longer than the cap";
    if (!std::isfinite(p.seconds) || p.seconds < 0) return "a time that is not a time";
  }
  // Bytes after the reply cannot change the players it holds whole.
  auto longer = parsePlayers(std::string(reply) + std::string(40, '\x07'));
  if (!longer.ok() || longer->size() < got->size()) return "a longer reply read as less";
  for (std::size_t i = 0; i < got->size(); ++i) {
    if ((*longer)[i].name != (*got)[i].name || (*longer)[i].score != (*got)[i].score)
      return "a longer reply read differently";
  }
  return "";
}

TEST(A2sPlayersHostile, EveryCutGivesTheWholePlayersBeforeIt) {
  auto whole = parsePlayers(kList);
  ASSERT_TRUE(whole.ok());
  ASSERT_EQ(whole->size(), 4u);
  std::size_t lastCount = 0;
  for (std::size_t n = 0; n <= kList.size(); ++n) {
    const std::string cut = kList.substr(0, n);
    EXPECT_EQ(broken(cut), "") << n;
    auto got = parsePlayers(cut);
    if (n < 6) {
      EXPECT_FALSE(got.ok()) << n;
      continue;
    }
    ASSERT_TRUE(got.ok()) << n << ": " << got.error().text();
    ASSERT_LE(got->size(), whole->size()) << n;
    EXPECT_GE(got->size(), lastCount) << n << ": a longer cut lost a player";
    lastCount = got->size();
    for (std::size_t i = 0; i < got->size(); ++i) {
      EXPECT_EQ((*got)[i].name, (*whole)[i].name) << n;
      EXPECT_EQ((*got)[i].score, (*whole)[i].score) << n;
      EXPECT_EQ((*got)[i].seconds, (*whole)[i].seconds) << n;
    }
  }
  EXPECT_EQ(lastCount, 4u);
}

TEST(A2sPlayersHostile, EveryByteChanged) {
  for (std::size_t at = 0; at < kList.size(); ++at) {
    for (int v : {0x00, 0x01, 0x7F, 0x80, 0x98, 0xC0, 0xFE, 0xFF}) {
      std::string reply = kList;
      reply[at] = static_cast<char>(v);
      EXPECT_EQ(broken(reply), "") << "byte " << at << " = " << v;
    }
  }
}

TEST(A2sPlayersHostile, RandomDatagrams) {
  std::mt19937 rng(20240611);
  const std::string head = kList.substr(0, 5);
  for (int round = 0; round < 20000; ++round) {
    std::string reply;
    // Most start like a list, so the walk itself gets exercised; zeros come often, as names end.
    if (round % 4 != 0) reply = head;
    const std::size_t len = rng() % 96;
    for (std::size_t i = 0; i < len; ++i)
      reply += static_cast<char>(rng() % 3 == 0 ? 0 : rng() % 256);
    const std::string why = broken(reply);
    ASSERT_EQ(why, "") << round << ": " << tools::simHex(reply);
  }
}

}  // namespace
}  // namespace zentar
