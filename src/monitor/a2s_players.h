// The player query: one A2S_PLAYER exchange with one game server (the request, its challenge,
// the walk of the list), and the order the list is shown in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "monitor/a2s.h"

namespace zentar {

// One player of a server's list.
struct PlayerInfo {
  std::string name;    // as the server sent it, made valid UTF-8 and cut (a2sText, kPlayerNameMax)
  int score = 0;       // frags; may be negative
  double seconds = 0;  // time on the server; 0 when the server sent a negative or non-finite one
};

// The longest player name kept, in characters. Counter-Strike 1.6 names have at most 31 bytes and
// Source ones 32 characters; a longer one comes from a modified server and is cut.
inline constexpr std::size_t kPlayerNameMax = 32;

// The errors of the player list, for callers that tell them apart.
inline constexpr const char* kPlayersSplit =
    "сервер прислал список игроков в нескольких пакетах, а такие ответы не собираются";
inline constexpr const char* kPlayersNotList = "ответ сервера — не список игроков";
inline constexpr const char* kPlayersShort = "список игроков оборван";
inline constexpr const char* kPlayersChallengeAgain =
    "сервер снова требует ключ запроса вместо списка игроков";

// The A2S_PLAYER request: FF FF FF FF 55 and the challenge. Without one it carries FF FF FF FF,
// the request for a challenge.
std::string a2sPlayersRequest(std::string_view challenge = {});

// Reads a player list reply: FF FF FF FF 'D', the count, then per player the index, the name
// (zero-terminated), the score (int32 LE) and the time on the server (float32 LE, seconds).
// A server may state more players than it lists: those still connecting are counted but not
// sent, and a cut datagram loses the last ones. So the list is what the reply holds whole, at
// most the stated count: the walk stops at the first player that does not fit, and that one is
// dropped. Bytes after the stated count (The Ship's extra fields, junk) are not read.
// Fails with kPlayersSplit for a split-packet fragment (FE FF FF FF; not reassembled),
// kPlayersChallengeAgain for a challenge, kPlayersShort when the count byte is missing, and
// kPlayersNotList for anything else.
Result<std::vector<PlayerInfo>> parsePlayers(std::string_view reply);

// The whole query: a request for a challenge, at most one challenge answered, the list read.
// Old GoldSrc servers that answer the first request with the list at once are read as they
// answer. Each exchange has its own socket and deadline (opts.deadline), as a2sInfo's: at most
// two deadlines plus the name lookup. Touches no shared state.
Result<std::vector<PlayerInfo>> a2sPlayers(const std::string& address, const A2sOptions& opts = {});

// The order a list is shown in: score descending, then name (simple lower-case, then bytes);
// stable, so players equal in both keep the server's order.
void sortByScore(std::vector<PlayerInfo>& players);

}  // namespace zentar
