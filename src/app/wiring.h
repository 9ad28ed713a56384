// Connects the subsystems to the start-up task.
#pragma once

#include "app/startup.h"

namespace zentar {

// The program's start-up world: the first status refresh and the auto-connect through the real
// monitoring and game subsystems, the configuration through httpClient() and a real sleep. The
// window adds its own members (lists, covers) to it.
StartupWorld launcherStartupWorld();

}  // namespace zentar
