// The commands behind the buttons that this layer owns: refresh, save profile and the three
// friends commands. Each runs on the UI thread; long work goes to a background task.
#pragma once

#include <functional>

namespace zentar {

// The status refresh started by the refresh command (wired by the monitoring subsystem).
std::function<void()>& refreshHook();

void refreshCommand();
void saveProfileCommand();
void addFriendCommand();
void checkFriendsCommand();
void removeFriendCommand();

}  // namespace zentar
