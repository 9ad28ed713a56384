// The commands behind the buttons that this layer owns: refresh, save profile and the three
// friends commands. Each runs on the UI thread; long work goes to a background task.
#pragma once

#include <functional>

#include "core/result.h"

namespace zentar {

// refreshBtn: one status refresh of every configured server, on a background task; every press
// starts another.
void refreshCommand();
void refreshCommandWith(std::function<void()> refresh);  // the same, running `refresh`

void saveProfileCommand();
void addFriendCommand();

// checkFriendsBtn: shows "Проверяю друзей…" and runs checkFriends on a background task.
void checkFriendsCommand();
// The check itself, on the calling thread: asks the service which friends play, hands their
// presence to the UI thread, which shows "Друзья онлайн: N из M" (N the rows it made online),
// or shows "Ошибка проверки: " and the error. Returns that error (already shown), so that a caller can tell the outcome without
// reading the status line.
Error checkFriends();

void removeFriendCommand();

}  // namespace zentar
