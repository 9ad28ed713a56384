// A round over many servers: the information and the player query of every server at once, from
// one event loop on the calling thread, as a2sInfoAll does for the information query alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "monitor/a2s.h"
#include "monitor/a2s_players.h"

namespace zentar {

// One server's answers in a round: each query succeeds or fails on its own (a server may answer
// the information query and refuse the list, or the other way round).
struct A2sRoundAnswer {
  Result<ServerInfo> info;
  Result<std::vector<PlayerInfo>> players;
};

// One finished server of a2sRoundAll: the position of its address in the list, and its answers.
using A2sRoundDone = std::function<void(std::size_t index, A2sRoundAnswer answer)>;

// a2sInfo and a2sPlayers for every address of `addresses` at once, on the calling thread: each
// exchange has its own deadline from its send (opts.deadline) and answers at most one challenge,
// as the single queries do; the ping is the information query's. `done` runs on the calling
// thread once per address, when both of its queries have finished, in the order they finish.
// Numerals are resolved in the loop; names one after another on one helper thread. Each kind of
// query and each round trip has its own small pool of sockets (a2sSocketCount per family), so an
// answer is told apart by the socket it arrives on and its source, and a late datagram of one
// exchange never reaches another: 1,000 servers take 16 sockets per pool, not 2,000.
void a2sRoundAll(const std::vector<std::string>& addresses, const A2sRoundDone& done,
                 const A2sOptions& opts = {});

}  // namespace zentar
