// Mod packs: installing one pack of the configuration's "skins" into the game.
#pragma once

#include <functional>
#include <string>

#include "core/result.h"
#include "install/game_write.h"

namespace zentar {

// A fresh "zentar_pack_" + id + "-" + unique tag + ".zip" in the system's temporary folder
// (uniqueTempPath: two downloads never share a file, even for ids like "a/b" and "a_b").
// Characters that would take the name out of that folder or that a Windows file name cannot
// hold (path separators, ':', '*', '?', '"', '<', '>', '|' and control characters) become '_'.
std::string packTempPath(const std::string& id);

// The failure of a pack whose files are in place but whose profile could not record it.
inline constexpr const char* kPackNotRecorded = "пак установлен, но профиль не сохранён: ";

// Fetches the configuration anew, finds the first pack whose id prints as `id`, downloads its
// archive with progress ("Скачивание пака… N%"), shows "Установка файлов…", lays it over the
// game's cstrike folder (or the game folder when there is none; "cfg" packs back up
// userconfig.cfg), deletes the download, records the id in Installed, sets the progress to 100
// and hands `installed` to the UI thread. Errors: fetchCfg's and csDir's unchanged, "пак не
// найден в конфиге", "у пака нет ссылки", "скачивание не удалось: <dlTo's error>", zipInto's
// unchanged, and kPackNotRecorded + the save's error when all went well but the profile could
// not be saved. The finished download is removed on every way out; a cut one stays as fetchFile's
// partial, so the next press asks only for the rest. Background threads only.
//
// The install holds the game folder's claim (game_write.h) for the whole call, until the
// profile records the pack: `held` when the caller claimed it already (the install command
// does so on the UI thread), else its own; when another writer holds it, the call fails at
// once with gameWriteBusy() of that writer.
//
// Each call leaves one line in the trace log: "Пак «id» установлен" or "Пак «id» не установлен: "
// + the error.
Error installPack(const std::string& id, std::function<void()> installed = {}, GameWrite held = {});

}  // namespace zentar
