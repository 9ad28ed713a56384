// Laying a ZIP archive over a folder of the game, never writing outside it.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/result.h"
#include "install/folder_txn.h"

namespace zentar {

inline constexpr const char* kCloseGame = "закройте CS 1.6 перед установкой";

struct UnpackOptions {
  bool cfgMode = false;
  // Checked between entries and chunks (install::kInstallCancelled); when absent, the flag of
  // install::stopFolderWrites(), which the window's close raises.
  const std::atomic<bool>* cancel = nullptr;
  // Called before each file is written (after the whole archive checked out) with its target:
  // the place where a test makes the world fail part-way (a file taken by another program, a
  // full disk). An error stops the install as a failed write does.
  std::function<Error(const std::string& target)> beforeWrite;
};

// Unpacks every file entry of `archive` under `dest`, in the order of the central directory,
// as one step: the folder ends with every file of the archive, or exactly as it was.
//
// Names: backslashes count as slashes; folder entries, names beginning with ".." or holding
// "../", names holding a colon (a drive letter, or an NTFS stream), names whose joined and
// normalised target does not lie inside `dest`, and symbolic links are all skipped silently.
//
// First the whole archive is checked, writing nothing: every entry's data is read through its
// CRC and sizes (streamed: memory stays flat whatever the size), no target may be a folder, and
// every file to be replaced must be free: one another program holds (the game running) fails
// with kCloseGame. Then the files are written through an install::FolderTxn: each new file is
// streamed into the transaction's working folder, checked again, and moved onto its target,
// the file it replaces kept aside; parent folders are made with 0755 as needed. Any failure
// then (a full disk, a file taken meanwhile, a cancel, a damaged read) puts every file and
// folder back as before and returns the error.
//
// With `cfgMode`, an entry whose last name element is "userconfig.cfg" (any letter case) first
// keeps the "userconfig.cfg" directly in `dest`, never losing a version that exists nowhere
// else: when that file holds the entry's own bytes, or the same bytes as a backup already
// there, nothing more is kept; otherwise it moves to the first free name of
// "userconfig.cfg.bak_launcher", "userconfig.cfg.bak_launcher.2", ".3"... So the first backup
// (the player's own file) is never replaced, and repeated installs of one pack add nothing.
// When it cannot be kept, the entry is not written and the extraction stops with
// "не удалось сохранить копию userconfig.cfg: <reason>". The backup is part of the install:
// a failed install moves the player's file back to "userconfig.cfg" and leaves no backup.
//
// Errors: "архив повреждён: <reader's text>" when the archive cannot be opened; otherwise the
// first error that stopped the install, unchanged (the folder is as it was).
Error zipInto(const std::string& archive, const std::string& dest, bool cfgMode);
Error zipInto(const std::string& archive, const std::string& dest, const UnpackOptions& options);

}  // namespace zentar
