// The command of "ОБНОВИТЬ ЛАУНЧЕР" (updateLauncherBtn): the self-update on a background task,
// its outcome on the status line, and the launcher's end so that the swap script can replace it.
#pragma once

#include <functional>

#include "install/self_update.h"

namespace zentar {

// Ends this process at once (no clean-up of other threads): the swap script's move can only
// replace the executable once it no longer runs.
void endForSwap();

// Called on the UI thread; only starts the task, which shows "Лаунчер: " and the error, or
// "Обновление скачано — перезапуск…" and then ends the launcher.
void selfUpdateCommand();
// The same on `world`, calling `end` instead of endForSwap (tests).
void selfUpdateCommandWith(SelfUpdateWorld world, std::function<void()> end);

}  // namespace zentar
