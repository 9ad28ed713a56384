// Mod packs: installing one pack of the configuration's "skins" into the game.
#pragma once

#include <functional>
#include <string>

#include "core/result.h"

namespace zentar {

// "zentar_pack_" + id + ".zip" in the system's temporary folder. Characters that would take
// the name out of that folder or that a Windows file name cannot hold (path separators, ':',
// '*', '?', '"', '<', '>', '|' and control characters) become '_'.
std::string packTempPath(const std::string& id);

// Fetches the configuration anew, finds the first pack whose id prints as `id`, downloads its
// archive with progress ("Скачивание пака… N%"), shows "Установка файлов…", lays it over the
// game's cstrike folder (or the game folder when there is none; "cfg" packs back up
// userconfig.cfg), deletes the download, records the id in Installed, sets the progress to 100
// and hands `installed` to the UI thread. Errors: fetchCfg's and csDir's unchanged, "пак не
// найден в конфиге", "у пака нет ссылки", "скачивание не удалось: <dlTo's error>", zipInto's
// unchanged. Background threads only.
Error installPack(const std::string& id, std::function<void()> installed = {});

}  // namespace zentar
