// The commands of the game subsystem's buttons: connect to the selected server, choose the game
// folder, search for it, register the cs16:// protocol. Each is called on the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "game/folder.h"
#include "game/protocol.h"

namespace zentar {

// The system's folder-browse dialog, owned by the main window, with the given title and no
// preset folder: the chosen folder, or nothing when the user cancels or the dialog fails.
using FolderDialog = std::function<std::optional<std::string>(const std::string& title)>;
// The dialog the folder chooser shows; installed by the window (empty: the chooser does
// nothing).
FolderDialog& folderDialog();

// connectBtn: plays the server selected in the list, on a background task, and reports
// "Запускаю CS 1.6 → ", then "CS запущена → " or "Ошибка: " and the error.
void connectCommand();

// browseBtn: the folder from the dialog becomes CsPath when it is a game folder.
void browseCommand();

// findBtn: searches on a background task; the first folder found becomes CsPath.
void findCommand();
void findCommandWith(SearchWorld world);  // the same, searching `world`

// registerBtn: registers the cs16:// protocol on a background task (three `reg` commands) and
// reports the result.
void registerCommand();
void registerCommandWith(const RegRun& run);  // the same, running `reg` through `run`

}  // namespace zentar
