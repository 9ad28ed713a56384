// The command of "ОБНОВИТЬ ЛАУНЧЕР" (updateLauncherBtn): the self-update on a background task,
// its outcome on the status line, and the launcher's end so that the swap script can replace it.
#pragma once

#include <functional>

#include "install/self_update.h"

namespace zentar {

// Ends this process (no clean-up of other threads): the swap script's move can only replace
// the executable once it no longer runs. Never while a pack install or client update writes
// into the game folder: the process ends holding the game folder (install/game_write.h).
void endForSwap();

// Called on the UI thread; only starts the task, which shows "Лаунчер: " and the error, or
// "Обновление скачано — перезапуск…" and then ends the launcher. Before the swap script
// starts, the task waits for a pack install or client update that is writing into the game
// folder ("Обновление скачано — жду окончания установки пака…" / "…обновления клиента…"), and
// holds the folder from then on, so that the launcher ends with every file and the profile
// written; `end` runs with the folder held.
void selfUpdateCommand();
// The same on `world`, calling `end` instead of endForSwap (tests).
void selfUpdateCommandWith(SelfUpdateWorld world, std::function<void()> end);

}  // namespace zentar
