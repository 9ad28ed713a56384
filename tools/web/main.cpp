// zentar-web: the local web service as its own process, for the demo and for the Windows test
// run under Wine (which cannot start the service in-process).
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/tool_main.h"
#include "web/web_server.h"

namespace {

using zentar::tools::blockStopSignals;
using zentar::tools::nextValue;
using zentar::tools::parsePort;
using zentar::tools::waitForStop;
using zentar::tools::writePortFile;

constexpr const char* kUsage =
    "Использование: zentar-web [--site ПАПКА] [--host АДРЕС] [--port ПОРТ] [--control]\n"
    "                          [--port-file ФАЙЛ] [--verbose]\n";

// Status 2 means a bad command line; failing to bind or to write the port file gives 1.
int usage(const std::string& problem) {
  std::fprintf(stderr, "zentar-web: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zentar::tools::WebServerOptions opts;
  std::string portFile;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](std::string& out) { return nextValue(argc, argv, i, out); };
    std::string v;
    if (arg == "--site") {
      if (!value(opts.siteDir)) return usage("после --site нужна папка");
    } else if (arg == "--host") {
      if (!value(opts.host)) return usage("после --host нужен адрес");
    } else if (arg == "--port") {
      if (!value(v) || !parsePort(v, opts.port))
        return usage("после --port нужен номер порта 0..65535");
    } else if (arg == "--port-file") {
      if (!value(portFile)) return usage("после --port-file нужен файл");
    } else if (arg == "--control") {
      opts.control = true;
    } else if (arg == "--verbose") {
      opts.verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return usage("неизвестный параметр " + arg);
    }
  }
  std::error_code ec;
  // With ec, a lookup error yields false instead of an exception and ends in the same message. No
  // --site is accepted: files then come only from those put over the control channel.
  if (!opts.siteDir.empty() && !std::filesystem::is_directory(opts.siteDir, ec)) {
    return usage("нет такой папки: " + opts.siteDir);
  }

  // Before the first thread: every thread inherits the blocked stop signals.
  const sigset_t stopSignals = blockStopSignals();

  zentar::tools::WebServer server(opts);
  // start() returns true only once the listener is running, so whoever reads the port file or the
  // line printed below can connect at once.
  if (!server.start()) {
    std::fprintf(stderr, "zentar-web: не удалось занять %s:%d\n", opts.host.c_str(), opts.port);
    return 1;
  }
  // The port comes from the server and not from opts, because with --port 0 it is known only after
  // binding.
  if (!portFile.empty() && !writePortFile(portFile, server.port())) {
    std::fprintf(stderr, "zentar-web: не удалось записать %s\n", portFile.c_str());
    return 1;
  }
  std::printf("zentar-web: http://%s:%d\n", opts.host.c_str(), server.port());
  std::fflush(stdout);

  waitForStop(stopSignals);
  // Wakes answers that are still delayed or stalled, so that a rule with a long stallMs does not
  // hold up the exit, then joins the listener. The destructor calls stop() again, which finds no
  // thread left to join.
  server.stop();
  return 0;
}
