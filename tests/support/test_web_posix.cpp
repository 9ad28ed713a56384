// Linux: the test web service runs inside the test binary.
#include "support/test_web.h"
#include "web/web_server.h"

namespace zentar::testing::detail {

Result<std::string> startLocalWeb() {
  tools::WebServerOptions opts;
  opts.control = true;
  // Never stopped or destroyed: it must outlive every test, including tests still talking to it
  // while static objects are torn down at exit.
  auto* server = new tools::WebServer(opts);
  if (!server->start())
    return Error::of("cannot start the in-process test web service on 127.0.0.1");
  return "http://127.0.0.1:" + std::to_string(server->port());
}

}  // namespace zentar::testing::detail
