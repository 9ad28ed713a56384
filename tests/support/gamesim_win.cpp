// Windows (under Wine): the test binary cannot host the simulator, so it must be given one.
#include "support/gamesim.h"

namespace zentar::testing::detail {

Result<std::string> startLocalSim() {
  return Error::of(
      "ZENTAR_TEST_GAMESIM is not set: start `build/linux/tools/zentar-gamesim --control "
      "--port-file FILE` "
      "and set ZENTAR_TEST_GAMESIM=127.0.0.1:PORT before running the Windows tests "
      "(scripts/test.sh does both)");
}

}  // namespace zentar::testing::detail
