// Windows (under Wine): the test binary cannot host the service, so it must be given one.
#include "support/test_web.h"

namespace zentar::testing::detail {

Result<std::string> startLocalWeb() {
  return Error::of(
      "ZENTAR_TEST_WEB is not set: start `build/linux/tools/zentar-web --control --port-file FILE` "
      "and set ZENTAR_TEST_WEB=http://127.0.0.1:PORT before running the Windows tests "
      "(scripts/test.sh does both)");
}

}  // namespace zentar::testing::detail
