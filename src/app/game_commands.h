// The commands of the game subsystem's buttons: connect to the selected server, choose the game
// folder, search for it, register the cs16:// protocol. Each is called on the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "game/folder.h"
#include "game/protocol.h"
#include "platform/question.h"

namespace zentar {

// The system's folder-browse dialog, owned by the main window, with the given title and no
// preset folder: the chosen folder, or nothing when the user cancels or the dialog fails.
using FolderDialog = std::function<std::optional<std::string>(const std::string& title)>;
// The dialog the folder chooser shows; installed by the window (empty: the chooser does
// nothing).
FolderDialog& folderDialog();

// What a connect asks the player, installed by the window (UI thread). Members left empty are
// skipped: no question, and no password dialog (the game asks for the password itself then).
struct ConnectDialogs {
  // The password dialog (masked editor, OK and Cancel): the text confirmed, or nothing for
  // Cancel.
  std::function<std::optional<std::string>(const std::string& title, const std::string& prompt)>
      password;
  // A question with yes, no and cancel.
  std::function<tk::Reply(const std::string& question)> question;
};
ConnectDialogs& connectDialogs();

// Whether the server at `address` wants a password: its information reply's flag as the last
// refresh recorded it (a server that refresh found silent: no); a server no refresh has asked
// yet is asked once now. Any thread but the UI thread; false when the server does not answer.
bool serverNeedsPassword(const std::string& address);

// The question asked when the settings editors differ from the saved profile.
inline constexpr const char* kSaveBeforeConnect =
    "Сохранить изменённые настройки перед подключением?";

// connectBtn, and a double click or Enter on a server row: connects to the server selected in
// the list. On the UI thread, in order:
//  - no server with an ip selected: "Выберите сервер в списке";
//  - the game the launcher started still runs (or is starting): kGameRunning, nothing started;
//    a pack install, a client update or the launcher's swap holds the game folder: "Ошибка: "
//    and what holds it, nothing started (the player presses again when it is done);
//  - the settings editors (folder, nickname, launch parameters) differ from the saved profile:
//    kSaveBeforeConnect; yes saves them first (as the save button does), no connects with the
//    saved profile, cancel connects to nothing;
//  - "Запускаю CS 1.6 → " and the address; then, on a background task, a server whose reply
//    says it wants a password has the password dialog opened (on the UI thread): Cancel starts
//    nothing ("Подключение отменено"); the password goes to the game as "+password" and is kept
//    nowhere. Last "CS запущена → " or "Ошибка: " and the error.
void connectCommand();

// Shows one of play's refusals (kGameRunning as it is, an install holding the game folder after
// "Ошибка: ") and returns true; false, and nothing shown, for any other error. For the links,
// whose other failures are not shown.
bool showStartRefusal(const Error& err);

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
