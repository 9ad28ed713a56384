#include "app/wiring.h"

#include "app/commands.h"
#include "app/install_commands.h"
#include "app/startup.h"
#include "app/values/selection.h"
#include "game/launch.h"
#include "monitor/refresh.h"
#include "ui/covers.h"
#include "ui/mods.h"

namespace zentar {

void wireSubsystems() {
  StartupHooks& h = startupHooks();
  h.refreshStatuses = [] { refreshStatuses(); };
  h.play = [](const std::string& address) { return play(address); };
  h.buildSkinList = [] { buildSkinList(); };
  h.skinShowDesc = [] { skinShowDesc(selMod); };
  h.loadCovers = [] { loadCovers(); };
  installHooks().buildSkinList = [] { buildSkinList(); };
  installHooks().skinShowDesc = [](int i) { skinShowDesc(i); };
  refreshHook() = [] { refreshStatuses(); };
}

}  // namespace zentar
