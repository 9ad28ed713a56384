// The presence service's model: the server list taken from the site's launcher.json, one round's
// answers turned into who plays where, and the answers of the HTTP API built from it. No OS
// calls: the daemon's HTTP side (http_posix.cpp) and its main loop feed it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "monitor/a2s_round.h"

namespace zentar::service {

// The friends query's limits: far beyond a real profile's friends list, and small enough that one
// request costs the daemon next to nothing.
inline constexpr std::size_t kBodyMax = 64 * 1024;  // bytes of a request body
inline constexpr std::size_t kNicksMax = 500;       // names in one query
inline constexpr std::size_t kNickMax = 64;         // bytes of one name

// One game server of the site's launcher.json: the name the launcher shows and its address.
struct ServerEntry {
  std::string name;
  std::string ip;
};

// The servers of a launcher.json text: every entry of "servers" with a non-empty "ip" text, in
// the file's order (a value of the wrong type counts as absent, as the launcher reads it). Fails
// with the parser's text, or when no server is left.
Result<std::vector<ServerEntry>> serverList(std::string_view launcherJson);

// One server after a round.
struct ServerState {
  ServerEntry entry;
  bool online = false;  // the information query was answered
  std::string map;
  int max = 0;
  int count = 0;  // players as the server states them, bots included
  int bots = 0;
  std::int64_t ping = 0;
  std::vector<PlayerInfo> players;  // by score (sortByScore); empty when the list was refused
};

// Who plays where after one round: everything the answers need, rebuilt whole every round.
struct Snapshot {
  std::vector<ServerState> servers;
  // Lower-cased name → the server it plays on and its score there. A name seen on two servers
  // keeps the one where its score is higher; on equal scores the one listed first.
  struct Seat {
    std::size_t server;
    int score;
  };
  std::unordered_map<std::string, Seat> seats;
  std::int64_t finishedAt = 0;  // Unix seconds; 0 before the first round
  double seconds = 0;           // how long the round took
  std::size_t answering = 0;    // servers that answered the information query
};

// The snapshot of one round: `answers[i]` belongs to `servers[i]`. The server's information
// answer makes it online; its player list (when it came) fills the seats. A server that did not
// answer has no players: it drops them until it answers again.
Snapshot makeSnapshot(const std::vector<ServerEntry>& servers,
                      std::vector<A2sRoundAnswer> answers);

// An HTTP answer: status and JSON body.
struct Reply {
  int status = 200;
  std::string body;
};

// The friends query: {"act":"friends_online","nicks":[…]} → {"found":{<name lower-cased>:
// {"server":<server name>}}} for the names that play now. Everything else is a 400 with
// {"error":"…"}: a body that is not JSON or is nested too deep, an unknown "act", "nicks" not
// an array of texts, more than kNicksMax names, a name over kNickMax bytes or not valid UTF-8,
// a body over kBodyMax bytes.
Reply friendsReply(const Snapshot& snap, std::string_view body);

// GET /api/servers: {"finished":…, "seconds":…, "servers":[{"name","address","online","map",
// "count","bots","max","ping","players":[{"name","score","seconds"}]}]}.
std::string serversJson(const Snapshot& snap);

// {"error":"<text>"}
std::string errorJson(std::string_view text);

}  // namespace zentar::service
