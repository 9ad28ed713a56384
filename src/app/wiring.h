// Connects the subsystems to the start-up task and the command buttons.
#pragma once

namespace zentar {

// Fills the start-up hooks (mods list, covers, first status refresh, auto-connect), the install
// commands' list hooks and the refresh command. Called once by the program before the start-up task
// starts.
void wireSubsystems();

}  // namespace zentar
