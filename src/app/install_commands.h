// The commands of the mods page's install buttons: install the selected pack and update the
// game client. Each is called on the UI thread; the work runs on a background task.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace zentar {

// What the commands need from the window; members left empty are skipped.
struct InstallHooks {
  std::function<void(int)> skinShowDesc;  // show a pack's description (UI thread)
};
InstallHooks& installHooks();

// The install button's disabled state: set by the install command, cleared on the UI thread
// when its task ends. The button reads it; a disabled button ignores presses and clicks.
extern std::atomic<bool> installBtnDisabled;

// Why an install is refused while the game the launcher started runs (its files, client.dll
// first, are held open by it on Windows, and a half-replaced client is worse than none), after
// the command's own prefix.
inline constexpr const char* kCloseGameFirst = "закройте CS 1.6 перед установкой";

// The id of the pack on row selMod of cfg's "skins" (a non-empty string), or empty.
std::string selectedPackId();

// installBtn: installs the selected pack on a background task. Statuses: "Сначала выберите
// пак в списке" without a valid selection; else "Устанавливаю пак…", the download's percent,
// "Установка файлов…", then "Пак установлен — перезапустите CS" or "Ошибка пака: " and the
// error. The button is disabled for the duration; after a success the mods list is rebuilt and
// the selected pack's description shown again. Only one task writes into the game folder at a
// time (install/game_write.h): while a client update or the launcher's swap holds it, the
// command only says so ("Ошибка пака: " + gameWriteBusy()) and leaves the button and the
// progress bar to the running task. While the game the launcher started runs (or is being
// started) the install is refused the same way: "Ошибка пака: " + kCloseGameFirst.
void installCommand();

// updateClientBtn: updates the game client on a background task: "Проверяю обновления
// клиента…", the download's percent, "Установка файлов клиента…", then "Клиент обновлён до "
// and the version, or "Клиент: " and the error. While another task writes into the game folder
// (a pack install, an update, the launcher's swap), a press only says so ("Клиент: " +
// gameWriteBusy()) and leaves the running task's progress alone; while the game the launcher
// started runs, "Клиент: " + kCloseGameFirst.
void updateClientCommand();

}  // namespace zentar
