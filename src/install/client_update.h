// The game-client update: the published client build laid over the game's cstrike folder.
#pragma once

#include <string>

#include "core/result.h"

namespace zentar {

// "zentar_client.zip" in the system's temporary folder.
std::string clientTempPath();

// Fetches the configuration anew and, when its client version differs from the profile's
// ClientVersion, downloads the client archive with progress ("Скачивание клиента… N%"), shows
// "Установка файлов клиента…", lays it over cstrike (or the game folder), deletes the download
// and records the version. Returns the installed version.
//
// Only one update runs at a time in the process (an atomic flag taken for the whole call), so
// two updates never download into the same temporary file; a call while one runs fails with
// kClientUpdateBusy at once. Errors otherwise: fetchCfg's and csDir's unchanged, "в конфиге нет
// раздела client", "сборка клиента ещё не выложена — обновление настроено, но файлов нет",
// "у вас уже последняя версия (%s)", dlTo's and zipInto's unchanged. Background threads only.
Result<std::string> updateClient();

inline constexpr const char* kClientUpdateBusy =
    "обновление клиента уже идёт — дождитесь его окончания";

// Whether an update is running now (for the command, so a second press leaves the progress of
// the running one alone).
bool clientUpdateRunning();

}  // namespace zentar
