// The server information query: one A2S_INFO exchange with one game server (the request, the
// challenge, the walk of the reply and the time it took).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zentar {

// The information record: what the launcher shows of a server that answered. The texts are the
// server's own bytes, cut at their zero byte and made valid UTF-8 (displayText); a reply that
// ends before the bots byte or the visibility byte leaves those at their defaults.
struct ServerInfo {
  ServerInfo() = default;
  // The counts and the ping alone, as the status refresh and its tests build them.
  ServerInfo(int players, int max, std::int64_t ping) : players(players), max(max), ping(ping) {}

  int players = 0;        // as the server states it, 0..255 (bots are not subtracted)
  int max = 0;            // player slots, 0..255
  std::int64_t ping = 0;  // whole milliseconds of the whole query, name lookup included
  std::string name;       // the server's name
  std::string map;        // the map being played, e.g. "de_dust2"
  std::string folder;     // the game folder, e.g. "cstrike"
  int bots = 0;           // bots among `players`, 0..255 (0 when the reply ends before it)
  bool password = false;  // a password is needed to join
};

// The wait for one datagram: 2.5 s from the moment the socket is set up.
inline constexpr std::chrono::nanoseconds kA2sDeadline{2'500'000'000};
// The receive buffer of one exchange; a longer datagram is cut.
inline constexpr std::size_t kA2sReplyMax = 4096;

// What a test or a benchmark may steer; the defaults are the launcher's.
struct A2sOptions {
  std::chrono::nanoseconds deadline = kA2sDeadline;
  // Empty: the steady clock. a2sInfoAll also calls it on its lookup thread when names are
  // listed, so a clock given here must be safe to call from two threads.
  std::function<std::chrono::steady_clock::time_point()> now;
};

// The longest text (in characters) a reply's name, map or folder keeps: a longer one is cut on a
// character boundary and ended with "…". Counter-Strike 1.6 keeps host names to 63 bytes.
inline constexpr std::size_t kA2sTextMax = 64;

// A text a server sent, ready to show: bytes that are valid UTF-8 stay as they are; otherwise the
// whole text is read as Windows-1251, the code page Russian Counter-Strike 1.6 clients and
// servers of the older builds use (Cyrillic in it is never valid UTF-8; its one unassigned byte
// 0x98 becomes U+FFFD). Control characters are kept: a console or a painter deals with them.
// Cut to `maxChars` characters as kA2sTextMax says.
std::string a2sText(std::string_view bytes, std::size_t maxChars = kA2sTextMax);

// The A2S_INFO request: 25 bytes, or 29 with the 4 challenge bytes appended as the server sent
// them.
std::string a2sRequest(std::string_view challenge = {});

// Sends one request to `address` ("host:port") and returns the one datagram that came back
// (at most kA2sReplyMax bytes), or the platform's error. One socket per call; nothing retried.
Result<std::string> a2sQuery(const std::string& address, std::string_view request,
                             const A2sOptions& opts = {});

// The challenge of a reply that asks for one (type 'A' and at least 4 challenge bytes), or
// nothing for any other reply.
std::optional<std::string_view> a2sChallenge(std::string_view reply);

// Takes the player counts out of an information reply, with the name, map, folder, bots and
// password flag; the ping stays 0. Only a single-packet reply (header FF FF FF FF) of a known
// type counts: 0x49 in the Source layout, or 0x6D, the obsolete GoldSrc layout that many
// Counter-Strike 1.6 servers send before the Source one. Anything else (an HTTP error text, a
// split-packet fragment, a stray challenge) fails with "short packet", as does a reply that ends
// before the slots byte. What follows the slots byte is optional: a reply that ends before the
// bots or the visibility byte still counts, with those left at 0 and false.
Result<ServerInfo> parseInfo(std::string_view reply);

// The whole query: request, at most one challenge answered, parse, ping from the steady clock.
// Blocks for at most one deadline, or two when a challenge is answered, plus the name lookup.
// Touches no shared state: any number may run at once.
Result<ServerInfo> a2sInfo(const std::string& address, const A2sOptions& opts = {});

// One finished query of a2sInfoAll: the position of its address in the list, and its result.
using A2sDone = std::function<void(std::size_t index, Result<ServerInfo> info)>;

// a2sInfo for every address of `addresses` at once, from one event loop on the calling thread:
// the same requests, challenge round trip, deadlines (each exchange's own, from its send), cut to
// kA2sReplyMax, ping and results, with every query in flight together. `done` runs on the calling
// thread once per address, in the order the queries finish. Numerals are resolved in the loop;
// names are looked up one after another on one helper thread, so the loop never waits on the
// resolver (each such query's ping and deadline start with its own lookup, as in a2sInfo). The
// queries share a small pool of sockets (a2sSocketCount) and tell answers apart by their source.
void a2sInfoAll(const std::vector<std::string>& addresses, const A2sDone& done,
                const A2sOptions& opts = {});

// The sockets a2sInfoAll uses for `count` queries of one address family, per round trip (the
// first request, the challenged one): one per kA2sPerSocket queries, at most kA2sSocketsMax.
// Each socket's receive queue then holds every answer its queries can send at once, while the
// descriptors stay few whatever the number of servers.
inline constexpr std::size_t kA2sPerSocket = 64;
inline constexpr std::size_t kA2sSocketsMax = 32;
std::size_t a2sSocketCount(std::size_t count);

}  // namespace zentar
