#include "app/wiring.h"

#include "app/install_commands.h"
#include "app/values/selection.h"
#include "game/launch.h"
#include "monitor/refresh.h"
#include "ui/covers.h"
#include "ui/mods.h"

namespace zentar {

StartupWorld launcherStartupWorld() {
  StartupWorld w;
  w.refreshStatuses = [] { refreshStatuses(); };
  w.play = [](const std::string& address) { return play(address); };
  w.buildSkinList = [] { buildSkinList(); };
  w.skinShowDesc = [] { skinShowDesc(selMod); };
  w.loadCovers = [] { loadCovers(); };
  w.retryWhileOffline = true;
  installHooks().buildSkinList = [] { buildSkinList(); };
  installHooks().skinShowDesc = [](int i) { skinShowDesc(i); };
  return w;
}

}  // namespace zentar
