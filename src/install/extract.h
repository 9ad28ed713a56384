// Laying a ZIP archive over a folder of the game, never writing outside it.
#pragma once

#include <string>

#include "core/result.h"

namespace zentar {

// Unpacks every file entry of `archive` under `dest`, in the order of the central directory.
//
// Names: backslashes count as slashes; folder entries, names beginning with ".." or holding
// "../", names holding a colon (a drive letter, or an NTFS stream), names whose joined and
// normalised target does not lie inside `dest`, and symbolic links are all skipped silently.
// Parent folders are made with 0755 as needed.
//
// Each entry streams into a temporary file beside its target and replaces the target only
// once its CRC and size have checked out, so memory stays flat whatever the entry's size and a
// damaged entry leaves its target untouched; data that outgrows its declared size stops the
// entry at once.
//
// With `cfgMode`, an entry whose last name element is "userconfig.cfg" (any letter case) first
// keeps the "userconfig.cfg" directly in `dest`, never losing a version that exists nowhere
// else: when that file holds the entry's own bytes, or the same bytes as a backup already
// there, nothing more is kept; otherwise it moves to the first free name of
// "userconfig.cfg.bak_launcher", "userconfig.cfg.bak_launcher.2", ".3"... So the first backup
// (the player's own file) is never replaced, and repeated installs of one pack add nothing.
// When it cannot be kept, the entry is not written and the extraction stops with
// "не удалось сохранить копию userconfig.cfg: <reason>".
//
// Errors: "архив повреждён: <reader's text>" when the archive cannot be opened; otherwise the
// first entry's error that stopped the extraction, unchanged (files written before it stay).
Error zipInto(const std::string& archive, const std::string& dest, bool cfgMode);

}  // namespace zentar
