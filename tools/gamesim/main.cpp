// zentar-gamesim: simulated game servers as their own process, for the demo (a scenario file
// of servers on fixed ports) and for the Windows test run under Wine (the control channel).
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/tool_main.h"
#include "gamesim/gamesim.h"

namespace {

using zentar::tools::blockStopSignals;
using zentar::tools::nextValue;
using zentar::tools::parsePort;
using zentar::tools::waitForStop;
using zentar::tools::writePortFile;

constexpr const char* kUsage =
    "Использование: zentar-gamesim [--host АДРЕС] [--servers ФАЙЛ.json] [--control]\n"
    "                              [--control-port ПОРТ] [--port-file ФАЙЛ]\n"
    "  --servers  JSON-массив серверов: {\"port\": 27015, \"name\": ..., \"players\": ...}\n"
    "             (ключи описания сервера — в tools/gamesim/sim_server.h)\n"
    "  --control  канал управления (JSON по UDP); его порт пишется в --port-file\n";

// Returns 2 so that main can leave with `return usage(...)`; status 1 is kept for failures that
// come after the arguments and the scenario file have been accepted.
int usage(const std::string& problem) {
  std::fprintf(stderr, "zentar-gamesim: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1", serversFile, portFile;
  bool control = false;
  int controlPort = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A flag's value has to be consumed together with the flag: left for the next turn of the
    // loop, it would reach the last branch as an unknown parameter.
    auto value = [&](std::string& out) { return nextValue(argc, argv, i, out); };
    std::string v;
    if (arg == "--host") {
      if (!value(host)) return usage("после --host нужен адрес");
    } else if (arg == "--servers") {
      if (!value(serversFile)) return usage("после --servers нужен файл");
    } else if (arg == "--control") {
      control = true;
    } else if (arg == "--control-port") {
      if (!value(v) || !parsePort(v, controlPort))
        return usage("после --control-port нужен номер порта 0..65535");
      // Naming a port is enough to ask for the channel. With --control alone controlPort stays 0,
      // and openControl picks a free port.
      control = true;
    } else if (arg == "--port-file") {
      if (!value(portFile)) return usage("после --port-file нужен файл");
    } else if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      return usage("неизвестный параметр " + arg);
    }
  }
  // --port-file does not count here, since it is written only once the control channel is open.
  if (!control && serversFile.empty()) return usage("нужен --servers или --control");

  nlohmann::json list = nlohmann::json::array();
  if (!serversFile.empty()) {
    std::ifstream in(serversFile);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a syntax error gives a discarded value, for which is_array() is false,
    // so malformed JSON ends in the same message as an unreadable file. An empty array passes and
    // starts no servers.
    list = nlohmann::json::parse(text.str(), nullptr, false);
    if (!in || !list.is_array()) return usage("в " + serversFile + " нет JSON-массива серверов");
  }

  // Before the first thread: every thread inherits the blocked stop signals.
  const sigset_t stopSignals = blockStopSignals();

  zentar::tools::SimHost sims(host);
  for (const auto& entry : list) {
    // The entry is const, and operator[] on a const object needs the key to exist, so contains()
    // comes first. A port that is not an integer, such as "27015" in quotes, counts as absent and
    // gives a free one.
    int port = entry.is_object() && entry.contains("port") && entry["port"].is_number_integer()
                   ? entry["port"].get<int>()
                   : 0;
    std::string err;
    auto server = zentar::tools::simServerFrom(entry);
    int p = sims.start(server, port, &err);
    // One failed server ends the whole run; returning destroys sims, which closes the servers
    // already started.
    if (p < 0) {
      std::fprintf(stderr, "zentar-gamesim: не удалось запустить сервер: %s\n", err.c_str());
      return 1;
    }
    // The list's size wins over the stated count, as in the information reply: "players": 5 beside
    // three valid playerList entries prints 3/32 with the default max.
    const int players =
        server.playerList.empty() ? server.players : static_cast<int>(server.playerList.size());
    std::printf("zentar-gamesim: %s:%d «%s» %d/%d%s\n", host.c_str(), p, server.name.c_str(),
                players, server.max, server.silent ? " (молчит)" : "");
  }
  if (control) {
    std::string err;
    int p = sims.openControl(controlPort, &err);
    if (p < 0) {
      std::fprintf(stderr, "zentar-gamesim: не удалось открыть канал управления: %s\n",
                   err.c_str());
      return 1;
    }
    if (!portFile.empty() && !writePortFile(portFile, p)) {
      std::fprintf(stderr, "zentar-gamesim: не удалось записать %s\n", portFile.c_str());
      return 1;
    }
    std::printf("zentar-gamesim: канал управления %s:%d\n", host.c_str(), p);
  }
  // Stdout is fully buffered when it goes to a pipe, so without this a reader would wait for the
  // lines above while main blocks below.
  std::fflush(stdout);

  // The servers answer on the host's own thread, so main only has to stay alive.
  waitForStop(stopSignals);
  return 0;
}
