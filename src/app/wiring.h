// Connects the subsystems to the start-up task.
#pragma once

#include "app/startup.h"

namespace zentar {

// The program's start-up world: the mods list, covers, the first status refresh and the
// auto-connect through the real subsystems, the configuration through httpClient() (tried again
// at every status refresh while offline) and a real sleep. Also points the install commands'
// list hooks at the mods list.
StartupWorld launcherStartupWorld();

}  // namespace zentar
