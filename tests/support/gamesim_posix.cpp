// Linux: the simulator runs inside the test binary.
#include "gamesim/gamesim.h"
#include "support/gamesim.h"

namespace zentar::testing::detail {

Result<std::string> startLocalSim() {
  // Never destroyed: tests may still talk to it while static objects are torn down at exit.
  auto* host = new tools::SimHost("127.0.0.1");
  std::string err;
  int port = host->openControl(0, &err);
  if (port < 0) return Error::of("cannot start the in-process game-server simulator: " + err);
  return "127.0.0.1:" + std::to_string(port);
}

}  // namespace zentar::testing::detail
