// Replacing a file as Windows answers it, through an injected file system: a target marked
// read-only refuses the rename with access denied on Windows (POSIX and Wine rename anyway), a
// file held open refuses it for as long as it is held. The codes are Windows' (5: access denied,
// 32: sharing violation).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/file.h"

namespace zentar {
namespace {

// A target on Windows: its read-only mark, and what holds it.
struct World {
  bool readOnly = false;
  bool markFixed = false;  // the mark cannot be changed (a file on a read-only medium)
  int heldFor = 0;         // moves refused with `heldCode` before the holder lets go
  unsigned long heldCode = 32;
  bool heldForGood = false;  // a running program's image: refused for as long as it runs
  int moves = 0;
  std::vector<bool> marks;  // every change of the mark asked for
  int pauses = 0;
  bool replaced = false;

  ReplaceSteps steps() {
    ReplaceSteps s;
    s.move = [this]() -> unsigned long {
      ++moves;
      if (readOnly) return kErrAccessDenied;
      if (heldForGood) return kErrAccessDenied;
      if (heldFor > 0) {
        --heldFor;
        return heldCode;
      }
      replaced = true;
      return 0;
    };
    s.targetReadOnly = [this] { return readOnly; };
    s.markReadOnly = [this](bool on) {
      marks.push_back(on);
      if (markFixed) return false;
      readOnly = on;
      return true;
    };
    s.transient = [](unsigned long code) { return code == 5 || code == 32; };
    s.pause = [this](std::chrono::milliseconds) { ++pauses; };
    return s;
  }
};

TEST(FileReplace, AReadOnlyTargetIsMadeWritableAndReplacedAtOnce) {
  struct Case {
    const char* name;
    World world;
    unsigned long result;
    int moves, pauses;
    std::vector<bool> marks;
    bool readOnlyAfter;
  };
  auto world = [](auto change) {
    World w;
    change(w);
    return w;
  };
  const std::vector<Case> cases = {
      {"a plain target", world([](World&) {}), 0, 1, 0, {}, false},
      // No two seconds of retries: the mark is cleared and the move made again at once.
      {"read-only", world([](World& w) { w.readOnly = true; }), 0, 2, 0, {false}, false},
      {"held open without delete sharing for a moment", world([](World& w) { w.heldFor = 3; }), 0,
       4, 3, {}, false},
      {"access denied for a moment (a scanner)",
       world([](World& w) {
         w.heldFor = 2;
         w.heldCode = 5;
       }),
       0, 3, 2, {}, false},
      // The running game's file: refused however often; its mark is never touched.
      {"held by a running game", world([](World& w) { w.heldForGood = true; }), 5,
       kReplaceAttempts, kReplaceAttempts - 1, {}, false},
      // Read-only and running: the mark cleared for the try, and put back when the old file
      // stays.
      {"read-only and held by a running game",
       world([](World& w) {
         w.readOnly = true;
         w.heldForGood = true;
       }),
       5, kReplaceAttempts + 1, kReplaceAttempts - 1, {false, true}, true},
      {"read-only on a medium that keeps the mark", world([](World& w) {
         w.readOnly = true;
         w.markFixed = true;
       }),
       5, kReplaceAttempts, kReplaceAttempts - 1, std::vector<bool>(kReplaceAttempts, false), true},
  };
  for (auto c : cases) {
    const unsigned long got = replaceBySteps(c.world.steps());
    EXPECT_EQ(got, c.result) << c.name;
    EXPECT_EQ(c.world.moves, c.moves) << c.name;
    EXPECT_EQ(c.world.pauses, c.pauses) << c.name;
    EXPECT_EQ(c.world.marks, c.marks) << c.name;
    EXPECT_EQ(c.world.readOnly, c.readOnlyAfter) << c.name;
    EXPECT_EQ(c.world.replaced, c.result == 0) << c.name;
  }
}

}  // namespace
}  // namespace zentar
