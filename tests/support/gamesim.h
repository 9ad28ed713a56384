// The test side of the game-server simulator: simulated servers on loopback, on both targets.
//
// Every call goes through the simulator's control channel (JSON over UDP, tools/gamesim/gamesim.h)
// with the launcher's own UDP exchange, so the same test runs natively and under Wine. Linux
// starts a simulator inside the test binary on first use. The Windows binary cannot, so it
// needs ZENTAR_TEST_GAMESIM=127.0.0.1:PORT naming the control channel of a
// `zentar-gamesim --control` started outside (scripts/test.sh does that); the variable also
// overrides the in-process simulator on Linux.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "gamesim/sim_server.h"

namespace zentar::testing {

using tools::SimPlayer;
using tools::SimServer;

// Starts a simulated server; returns its address "127.0.0.1:PORT". Fails the current test and
// returns "" when there is no simulator.
std::string simStart(const SimServer& server);
// The server behaves by `server` from now on.
void simSet(const std::string& address, const SimServer& server);
// Closes the server's port: from now on the address is a closed port on a reachable host.
void simStop(const std::string& address);
// The datagrams the server has received, oldest first.
std::vector<std::string> simRequests(const std::string& address);

namespace detail {
// The platform's own simulator when ZENTAR_TEST_GAMESIM is not set: its control address, or why
// there is none.
Result<std::string> startLocalSim();
}  // namespace detail

}  // namespace zentar::testing
