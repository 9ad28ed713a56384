// zentar-cli play / find / register: the game subsystem from a console.
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "cli/command.h"
#include "game/folder.h"
#include "game/launch.h"
#include "game/protocol.h"
#include "platform/file.h"
#include "values/paths.h"

namespace zentar {
namespace {

// The connect command's flow for an address given here instead of the selected server.
int cmdPlay(const cli::Args& args) {
  if (args.size() != 1 || args[0].empty()) {
    std::fprintf(stderr, "Использование: zentar-cli play ХОСТ:ПОРТ\n");
    return 1;
  }
  const std::string& addr = args[0];
  startSpine({"zentar-cli", "play", addr});  // the profile beside the executable
  std::printf("Запускаю CS 1.6 → %s\n", addr.c_str());
  if (Error err = play(addr); err.failed()) {
    std::fprintf(stderr, "Ошибка: %s\n", err.text().c_str());
    return 1;
  }
  // The game runs on its own; this program does not wait for it.
  std::printf("CS запущена → %s\n", addr.c_str());
  return 0;
}

int cmdFind() {
  auto found = candidates();
  if (found.empty()) {
    std::fprintf(stderr, "Автоматически не нашёл — выберите папку вручную\n");
    return 1;
  }
  for (const auto& f : found) std::printf("%s\n", f.c_str());
  return 0;
}

// Links must start the launcher, not this console program: register the zentar.exe beside it.
int cmdRegister() {
  std::string launcher = joinPath(findExeDir(), "zentar.exe");
  if (Error err = registerProtocolFor(launcher); err.failed()) {
    std::fprintf(stderr, "Ошибка: %s\n", err.text().c_str());
    return 1;
  }
  std::printf("Протокол cs16:// зарегистрирован: %s\n", protocolCommand(launcher).c_str());
  return 0;
}

}  // namespace

namespace cli {
int runPlay(const Args& args) { return cmdPlay(args); }
int runFind(const Args&) { return cmdFind(); }
int runRegister(const Args&) { return cmdRegister(); }
}  // namespace cli

}  // namespace zentar
