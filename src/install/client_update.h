// The game-client update: the published client build laid over the game's cstrike folder.
#pragma once

#include <string>

#include "core/result.h"
#include "install/game_write.h"

namespace zentar {

// A fresh "zentar_client-" + unique tag + ".zip" in the system's temporary folder
// (uniqueTempPath: two launchers updating at once never share a file).
std::string clientTempPath();

// Fetches the configuration anew and, when its client version differs from the profile's
// ClientVersion, downloads the client archive with progress ("Скачивание клиента… N%"), shows
// "Установка файлов клиента…", lays it over cstrike (or the game folder), deletes the download
// and records the version. Returns the installed version.
//
// The update writes into the game folder, so it holds the game folder's claim (game_write.h)
// for the whole call: `held` when the caller claimed it already (the command does so on the UI
// thread), else its own; when another writer holds it, the call fails at once with
// gameWriteBusy() of that writer (kClientUpdateBusy for a second update). Errors otherwise:
// fetchCfg's and csDir's unchanged, "в конфиге нет раздела client", "сборка клиента ещё не выложена
// — обновление настроено, но файлов нет", "у вас уже последняя версия (%s)", dlTo's and zipInto's
// unchanged, and kClientNotRecorded with the version + the save's error when the files are in place
// but the profile could not be saved. The finished download is removed on every way out; a cut one
// stays as fetchFile's partial, so the next update asks only for the rest. With `manifest` in the
// client section, only the files missing or changed are fetched (install/manifest.h). Background
// threads only.
//
// Each call leaves one line in the trace log:
// "Клиент обновлён до версии X", "Клиент: обновление не нужно, установлена последняя версия X" or
// "Клиент не обновлён: " + the error.
Result<std::string> updateClient(GameWrite held = {});

// Whether updateClient's error says the installed client is already the published one (an answer
// for the status line, not a failure).
bool clientUpToDate(const Error& err);

// The failure of an update whose files are in place but whose profile could not record it.
inline constexpr const char* kClientNotRecorded =
    "файлы клиента %s установлены, но профиль не сохранён: ";

// Whether an update is running now (for the command, so a second press leaves the progress of
// the running one alone).
bool clientUpdateRunning();

}  // namespace zentar
