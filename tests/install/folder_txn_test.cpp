// The game folder's transaction: every change put back byte for byte, or kept on commit.
#include "install/folder_txn.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "install/tree_snapshot.h"
#include "platform/file.h"
#include "support/sandbox.h"

namespace zentar::install {
namespace {

using testing::snapshot;
using testing::TempDir;
using testing::writeTestFile;
using Tree = std::map<std::string, std::string>;

// A folder with a few files of the player's, in the shape of a game's cstrike.
struct World {
  TempDir dir;
  std::string root = dir.file("cstrike");
  World() {
    EXPECT_FALSE(makeDir(root).failed());
    EXPECT_FALSE(makeDir(joinPath(root, "cl_dlls")).failed());
    writeTestFile(joinPath(root, "cl_dlls/client.dll"), "old client");
    writeTestFile(joinPath(root, "userconfig.cfg"), "bind x jump");
    // Empty on purpose: a rollback has to tell a file with no bytes from a file that was not
    // there.
    writeTestFile(joinPath(root, "config.cfg"), "");
  }
  std::string at(const std::string& rel) const { return joinPath(root, rel); }
  // Writes a new file's bytes where the transaction says and places it at rel.
  Error put(FolderTxn& t, const std::string& rel, const std::string& bytes) const {
    const std::string part = t.partPath();
    writeTestFile(part, bytes);
    if (Error e = t.makeParents(at(rel)); e.failed()) return e;
    return t.place(part, at(rel));
  }
};

struct Change {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // rel, bytes ("mv:" + to: a move)
  Tree changed;                                            // the files that differ after commit
};

// "same target twice" must roll back to the empty original and not to "one", while "new then
// replaced" must roll back to no file at all. After the move, userconfig.cfg is a free name that
// the pack's file takes, so the undo has to clear it before the player's file can return.
const std::vector<Change> kChanges = {
    {"replace one", {{"cl_dlls/client.dll", "new client"}}, {{"cl_dlls/client.dll", "new client"}}},
    {"new file in new folders",
     {{"resource/ui/menu.res", "menu"}},
     {{"resource", "<folder>"}, {"resource/ui", "<folder>"}, {"resource/ui/menu.res", "menu"}}},
    {"same target twice",
     {{"config.cfg", "one"}, {"config.cfg", "two"}},
     {{"config.cfg", "two"}}},
    {"new then replaced",
     {{"a.txt", "one"}, {"a.txt", "two"}},
     {{"a.txt", "two"}}},
    {"a move to a free name, then a new file in its place",
     {{"userconfig.cfg", "mv:userconfig.cfg.bak_launcher"}, {"userconfig.cfg", "pack"}},
     {{"userconfig.cfg", "pack"}, {"userconfig.cfg.bak_launcher", "bind x jump"}}},
    {"an empty file", {{"empty.txt", ""}}, {{"empty.txt", ""}}},
};

// Runs the steps in their listed order, which matters where one step frees a name for the next. It
// stops at the first error and leaves the transaction open, so the caller decides between commit
// and rollback.
Error apply(const World& w, FolderTxn& t, const Change& c) {
  for (const auto& [rel, bytes] : c.files) {
    if (bytes.rfind("mv:", 0) == 0) {
      // "mv:" is three characters long, so substr(3) is the target's relative path.
      if (Error e = t.move(w.at(rel), w.at(bytes.substr(3))); e.failed()) return e;
    } else if (Error e = w.put(t, rel, bytes); e.failed()) {
      return e;
    }
  }
  return {};
}

TEST(FolderTxn, RollbackPutsTheFolderBackByteForByte) {
  for (const auto& c : kChanges) {
    World w;
    const Tree before = snapshot(w.root);
    auto t = FolderTxn::begin(w.root);
    ASSERT_TRUE(t) << t.error().text();
    ASSERT_FALSE(apply(w, *t, c).failed()) << c.name;
    // Makes sure the change really altered the folder. Without this, a step that did nothing would
    // pass the comparison after the rollback.
    EXPECT_NE(snapshot(w.root), before) << c.name;
    ASSERT_FALSE(t->rollback().failed()) << c.name;
    EXPECT_EQ(snapshot(w.root), before) << c.name;
  }
}

TEST(FolderTxn, DestroyedWithoutCommitRollsBack) {
  for (const auto& c : kChanges) {
    World w;
    const Tree before = snapshot(w.root);
    {
      // The inner block ends the transaction's life before the snapshot is taken, so the
      // destructor alone does the undoing.
      auto t = FolderTxn::begin(w.root);
      ASSERT_TRUE(t) << t.error().text();
      ASSERT_FALSE(apply(w, *t, c).failed()) << c.name;
    }
    EXPECT_EQ(snapshot(w.root), before) << c.name;
  }
}

TEST(FolderTxn, CommitKeepsTheChangesAndNothingElse) {
  for (const auto& c : kChanges) {
    World w;
    Tree want = snapshot(w.root);
    // Lays the changed entries over the original tree. Everything not listed must stay as it was,
    // and the final equality also rejects additional names.
    for (const auto& [rel, bytes] : c.changed) want[rel] = bytes;
    if (c.changed.count("userconfig.cfg.bak_launcher")) want["userconfig.cfg"] = "pack";
    {
      auto t = FolderTxn::begin(w.root);
      ASSERT_TRUE(t) << t.error().text();
      ASSERT_FALSE(apply(w, *t, c).failed()) << c.name;
      // Committed inside the block, so the destructor runs afterwards and must not undo what was
      // committed.
      ASSERT_FALSE(t->commit().failed()) << c.name;
    }
    EXPECT_EQ(snapshot(w.root), want) << c.name;
    // A later transaction finds nothing to undo.
    auto again = FolderTxn::begin(w.root);
    ASSERT_TRUE(again) << again.error().text();
    ASSERT_FALSE(again->rollback().failed());
    EXPECT_EQ(snapshot(w.root), want) << c.name;
  }
}

// A file of the player's where a new folder must go: the folder is not made over it, and the
// rollback (with a new file placed before) leaves that file where and as it was.
TEST(FolderTxn, AFileWhereAFolderMustGoStaysThePlayers) {
  World w;
  writeTestFile(w.at("models"), "не папка");
  writeTestFile(w.at("maps"), "тоже файл");
  const Tree before = snapshot(w.root);
  auto t = FolderTxn::begin(w.root);
  ASSERT_TRUE(t) << t.error().text();
  // A successful replacement first gives the rollback something real to undo, besides the attempts
  // that fail.
  ASSERT_FALSE(w.put(*t, "cl_dlls/client.dll", "new client").failed());
  // "models" blocks the folder directly above the file, and "maps" blocks the upper one of two
  // folders that would have to be made.
  for (const char* rel : {"models/player.mdl", "maps/sub/de_x.bsp"}) {
    const Error e = w.put(*t, rel, "x");
    ASSERT_TRUE(e.failed()) << rel;
    EXPECT_NE(e.text().find("это файл"), std::string::npos) << e.text();
  }
  ASSERT_FALSE(t->rollback().failed());
  EXPECT_EQ(snapshot(w.root), before);
}

TEST(FolderTxn, PathsOutsideTheRootAreRefused) {
  World w;
  const Tree before = snapshot(w.root);
  auto t = FolderTxn::begin(w.root);
  ASSERT_TRUE(t) << t.error().text();
  const std::string part = t->partPath();
  writeTestFile(part, "x");
  // Tries a sibling of the root, the root itself, the transaction's own folder and a file in it.
  // The last path begins with the root's text but leaves it: "a/.." returns to the root and the
  // next ".." goes above, to outside.txt beside cstrike.
  for (const std::string& target :
       {w.dir.file("outside.txt"), w.root, joinPath(w.root, kUndoFolder),
        joinPath(joinPath(w.root, kUndoFolder), "journal"), w.at("a/../../outside.txt")}) {
    Error e = t->place(part, target);
    ASSERT_TRUE(e.failed()) << target;
    EXPECT_EQ(e.text(), "путь вне папки установки: " + target);
  }
  // Refused targets must not spoil the transaction, which still has to roll back without an error.
  ASSERT_FALSE(t->rollback().failed());
  EXPECT_EQ(snapshot(w.root), before);
  // The snapshot covers only the root, so the file beside it needs a check of its own.
  EXPECT_FALSE(fileExists(w.dir.file("outside.txt")));
}

}  // namespace
}  // namespace zentar::install
