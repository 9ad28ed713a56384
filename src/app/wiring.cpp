/*
 * Fills a StartupWorld with lambdas that forward to the real subsystems, and sets one install hook
 * on the way.
 */
#include "app/wiring.h"

#include "app/cover_loader.h"
#include "app/install_commands.h"
#include "app/list_actions.h"
#include "game/launch.h"
#include "monitor/refresh.h"
#include "values/selection.h"

namespace zentar {

StartupWorld launcherStartupWorld() {
  StartupWorld w;
  w.refreshStatuses = [] { refreshStatuses(); };
  w.play = [](const std::string& address) { return play(address); };
  // Nothing is captured, so selMod is read when the lambda runs, not when it is wired.
  w.skinShowDesc = [] { skinShowDesc(selMod); };
  w.loadCovers = [] { loadCovers(); };
  w.retryWhileOffline = true;
  installHooks().skinShowDesc = [](int i) { skinShowDesc(i); };
  return w;
}

}  // namespace zentar
