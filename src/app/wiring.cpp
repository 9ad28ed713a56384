#include "app/wiring.h"

#include "game/launch.h"
#include "monitor/refresh.h"

namespace zentar {

StartupWorld launcherStartupWorld() {
  StartupWorld w;
  w.refreshStatuses = [] { refreshStatuses(); };
  w.play = [](const std::string& address) { return play(address); };
  return w;
}

}  // namespace zentar
