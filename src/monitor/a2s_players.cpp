/*
 * Builds the player request, runs the exchange with a server and turns the reply into a list of
 * players, which a separate step can sort for display. a2sPlayers sends the request without a
 * challenge, repeats it with the challenge if one comes back, and hands the last reply to
 * parsePlayers. The parser checks the header and type before it walks the records, and each read
 * is bounded by the reply's size, not by the stated count alone.
 */
#include "monitor/a2s_players.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/unicode.h"

namespace zentar {

namespace {

constexpr std::string_view kSingleHeader{"\xFF\xFF\xFF\xFF", 4};
constexpr std::string_view kSplitHeader{"\xFE\xFF\xFF\xFF", 4};
constexpr unsigned char kPlayersType = 0x44;    // 'D'
constexpr unsigned char kChallengeType = 0x41;  // 'A'
constexpr std::size_t kFixedTail = 8;           // score and time after each name

// The caller must ensure that four bytes exist from `at`. The cast to unsigned char stops bytes of
// 0x80 and above from being sign-extended into the higher bits. Bytes 2C 01 00 00 give 300.
std::uint32_t le32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i)
    v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

}  // namespace

std::string a2sPlayersRequest(std::string_view challenge) {
  std::string req(kSingleHeader);
  req += 'U';
  req += challenge.empty() ? kSingleHeader : challenge;
  return req;
}

Result<std::vector<PlayerInfo>> parsePlayers(std::string_view reply) {
  if (reply.substr(0, 4) == kSplitHeader) return Error::of(kPlayersSplit);
  if (reply.size() < 5 || reply.substr(0, 4) != kSingleHeader) return Error::of(kPlayersNotList);
  const auto type = static_cast<unsigned char>(reply[4]);
  if (type == kChallengeType) return Error::of(kPlayersChallengeAgain);
  if (type != kPlayersType) return Error::of(kPlayersNotList);
  if (reply.size() < 6) return Error::of(kPlayersShort);
  const std::size_t count = static_cast<unsigned char>(reply[5]);
  std::vector<PlayerInfo> players;
  // The count is one byte, so a false one reserves room for at most 255 players.
  players.reserve(count);
  std::size_t at = 6;
  while (players.size() < count && at < reply.size()) {
    // Index byte (not used: GoldSrc servers send 0 for everyone), then the name.
    const std::size_t nameAt = at + 1;
    const std::size_t zero = nameAt <= reply.size() ? reply.find('\0', nameAt) : reply.npos;
    // The eight bytes checked here cover both le32 reads below.
    if (zero == reply.npos || reply.size() - (zero + 1) < kFixedTail) break;
    PlayerInfo p;
    p.name = a2sText(reply.substr(nameAt, zero - nameAt), kPlayerNameMax);
    p.score = static_cast<std::int32_t>(le32(reply, zero + 1));
    const float seconds = std::bit_cast<float>(le32(reply, zero + 5));
    p.seconds = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    players.push_back(std::move(p));
    // With `at` 6 and the name "Bob", the zero is at 10, the score at 11, the time at 15 and the
    // next record at 19.
    at = zero + 1 + kFixedTail;
  }
  return players;
}

Result<std::vector<PlayerInfo>> a2sPlayers(const std::string& address, const A2sOptions& opts) {
  auto reply = a2sQuery(address, a2sPlayersRequest(), opts);
  if (!reply) return reply.error();
  if (auto challenge = a2sChallenge(*reply)) {
    // Answered once: a second challenge fails the parse.
    reply = a2sQuery(address, a2sPlayersRequest(*challenge), opts);
    if (!reply) return reply.error();
  }
  return parsePlayers(*reply);
}

void sortByScore(std::vector<PlayerInfo>& players) {
  std::vector<std::string> lower;
  lower.reserve(players.size());
  for (const auto& p : players) lower.push_back(toLowerUtf8(p.name));
  std::vector<std::size_t> order(players.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting indices keeps `players` and `lower` aligned, since neither moves until the order is
  // final.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (players[a].score != players[b].score) return players[a].score > players[b].score;
    if (lower[a] != lower[b]) return lower[a] < lower[b];
    return players[a].name < players[b].name;
  });
  std::vector<PlayerInfo> sorted;
  sorted.reserve(players.size());
  for (std::size_t i : order) sorted.push_back(std::move(players[i]));
  players = std::move(sorted);
}

}  // namespace zentar
