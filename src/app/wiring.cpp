#include "app/wiring.h"

#include "app/commands.h"
#include "app/startup.h"
#include "game/launch.h"
#include "monitor/refresh.h"

namespace zentar {

void wireSubsystems() {
  StartupHooks& h = startupHooks();
  h.refreshStatuses = [] { refreshStatuses(); };
  h.play = [](const std::string& address) { return play(address); };
  refreshHook() = [] { refreshStatuses(); };
}

}  // namespace zentar
