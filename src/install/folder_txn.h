// Replacing files in the game folder with a way back: everything an install changes can be put
// back byte for byte until it is committed, even after the launcher was killed part-way.
//
// How to use it (extraction and the client's file-by-file update both do this):
//
//   auto txn = install::FolderTxn::begin(dest);          // dest: cstrike or the game folder
//   if (!txn) return txn.error();
//   for each file:
//     const std::string part = txn->partPath();          // write the new bytes here, check them
//     if (Error e = txn->makeParents(target); e.failed()) return txn->fail(e);
//     if (Error e = txn->place(part, target); e.failed()) return txn->fail(e);
//   return txn->commit();
//
// A transaction keeps its working files in a hidden folder directly in the root
// (kUndoFolder: same volume, so every step is a rename): the new files while they are written,
// the files they replace, and a journal written before each step. place() moves the file that
// is at the target into that folder and the new one onto the target; rollback() undoes every
// step in reverse order (kept files move back, files and folders that did not exist are
// removed); commit() drops the kept files. A transaction destroyed without commit() rolls back.
// begin() first finishes what a killed launcher left: a journal without its commit mark is
// rolled back, so the folder is as it was before that install.
//
// One transaction per root at a time: the game folder's one writer (install/game_write.h)
// holds it. Not thread-safe; one task uses it from begin to commit.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

namespace zentar {
class AppendFile;
}

namespace zentar::install {

// The hidden working folder's name, directly in the root.
inline constexpr const char* kUndoFolder = ".zentar-undo";

inline constexpr const char* kInstallCancelled = "установка прервана";

// The launcher's close while an install writes into the game folder: raises the stop flag and
// waits until every open transaction has ended (writers check the flag between files and
// between chunks, fail with kInstallCancelled and roll back). From then on begin() refuses with
// kInstallCancelled. The flag stays raised: the launcher is closing. Any thread but a writer's.
void stopFolderWrites();
// Lowers the flag again: only a test's world, whose launcher does not end, does this.
void resumeFolderWrites();
// The stop flag, for writers to check.
const std::atomic<bool>& folderWritesStop();
// How many transactions are open now.
int openFolderTxns();

class FolderTxn {
 public:
  // Starts a transaction over `root` (made absolute). Errors: kInstallCancelled after
  // stopFolderWrites(); "не удалось вернуть файлы
  // прерванной установки: <reason>" when a killed install cannot be undone, "не удалось создать
  // папку <root>/.zentar-undo ..." when the working folder cannot be made.
  static Result<FolderTxn> begin(const std::string& root);

  FolderTxn(FolderTxn&&) noexcept;
  FolderTxn& operator=(FolderTxn&&) = delete;
  FolderTxn(const FolderTxn&) = delete;
  FolderTxn& operator=(const FolderTxn&) = delete;
  // Rolls back unless committed or rolled back already.
  ~FolderTxn();

  const std::string& root() const { return root_; }

  // A fresh path in the working folder for a file to be written before it is placed (same
  // volume as the root). Nothing is created; whatever is there goes with the working folder.
  std::string partPath();

  // Makes the folders missing above `target` (inside the root), noting each for rollback.
  // Errors: makeDir's ("не удалось создать папку ...").
  Error makeParents(const std::string& target);

  // Moves the finished file `part` onto `target` (inside the root), first moving the file that
  // is there into the working folder. The same target may be placed more than once.
  // Errors: "не удалось заменить <target>: <reason>"; "путь вне папки установки: <target>".
  Error place(const std::string& part, const std::string& target);

  // Moves the file `from` to the free name `to` (both inside the root); undone by moving back.
  Error move(const std::string& from, const std::string& to);

  // Keeps every change and removes the working folder. An error here is the working folder's
  // only (the files are in place): it is marked done, so nothing rolls the install back later.
  Error commit();

  // Puts back every change in reverse order and removes the working folder. Errors: "не удалось
  // вернуть <path>: <reason>" for the first step that could not be undone; the working folder
  // and its journal then stay, and the next begin() tries again.
  Error rollback();

  // Rolls back and returns `cause`, with the rollback's own failure added when there is one:
  // the one line a failed install reports.
  Error fail(const Error& cause);

  // The steps a journal holds (for tests and the recovery).
  struct Step {
    char kind;          // 'D' folder made, 'N' new file, 'K' file kept aside, 'M' file moved
    std::string path;   // relative to the root
    std::string other;  // 'K': the kept file's name in the working folder; 'M': the new name
  };

 private:
  FolderTxn() = default;
  Error note(Step step);
  Result<std::string> relative(const std::string& path) const;
  std::string at(const std::string& rel) const;
  Error finish(Error e);  // the end of commit() and rollback(): no longer counted as open

  std::string root_, undo_;
  std::vector<Step> steps_;
  std::unique_ptr<AppendFile> journal_;
  unsigned next_ = 0;
  bool open_ = false;
  bool counted_ = false;  // counted in openFolderTxns() until it ends
};

}  // namespace zentar::install
