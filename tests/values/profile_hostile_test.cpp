// Hostile and damaged profile files: what is read, what the first save does with the player's
// file, and what is left on disk afterwards. Deep nesting runs at 200,000 levels on both
// targets.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/sandbox.h"
#include "values/paths.h"
#include "values/state.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::writeTestFile;

std::filesystem::path fsPath(const std::string& p) {
  return std::filesystem::path(std::u8string(p.begin(), p.end()));
}

bool exists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::exists(fsPath(p), ec);
}

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(fsPath(dir))) {
    const std::u8string n = e.path().filename().u8string();
    out.emplace_back(n.begin(), n.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

unsigned long ownPid() {
#ifdef _WIN32
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(::getpid());
#endif
}

std::string deep(std::size_t depth) {
  std::string s = "{\"nick\":\"Игрок\",\"friends\":";
  s += std::string(depth, '[') + std::string(depth, ']') + "}";
  return s;
}

class ProfileHostile : public testing::SpineTest {
 protected:
  void TearDown() override {
    // Nothing unreadable may be pending for the next test's first save.
    statePath = dir.file("none.json");
    loadState();
    SpineTest::TearDown();
  }
  std::string bad() const { return statePath + ".bad"; }
};

TEST_F(ProfileHostile, UnreadableFilesAreKeptBesideBeforeTheFirstSave) {
  struct Case {
    const char* name;
    std::string text;
    bool unreadable;   // kept as .bad before the first save
    std::string nick;  // what the profile holds after loading
  };
  const std::vector<Case> cases = {
      {"nested 200,000 levels", deep(200000), true, ""},
      {"200,000 levels never closed", "{\"nick\":" + std::string(200000, '{'), true, ""},
      {"broken text", "{\"nick\":\"Игрок\",", true, ""},
      {"byte-order mark", "\xEF\xBB\xBF{\"nick\":\"Игрок\"}", true, ""},
      {"an array", "[\"Игрок\"]", true, ""},
      {"empty file", "", true, ""},
      {"a lone high surrogate reads as U+FFFD", "{\"nick\":\"a\\ud800b\",\"params\":\"-w\"}", false,
       "a\xEF\xBF\xBD"
       "b"},
      {"a lone low surrogate reads as U+FFFD", "{\"nick\":\"\\udc00\"}", false, "\xEF\xBF\xBD"},
      {"a high surrogate before another escape", "{\"nick\":\"\\ud83d\\n\"}", false,
       "\xEF\xBF\xBD\n"},
      {"a surrogate pair stays", "{\"nick\":\"\\ud83d\\ude00\"}", false, "\xF0\x9F\x98\x80"},
      {"an escaped backslash before u is no escape", "{\"nick\":\"\\\\ud800\"}", false, "\\ud800"},
      {"nested at the limit is read",
       "{\"nick\":\"Игрок\",\"x\":" + std::string(511, '[') + std::string(511, ']') + "}", false,
       "Игрок"},
  };
  for (const auto& [name, text, unreadable, nick] : cases) {
    std::filesystem::remove(fsPath(bad()));
    writeTestFile(statePath, text);
    state = State{};
    loadState();
    EXPECT_EQ(state.Nick, nick) << name;
    EXPECT_FALSE(exists(bad())) << name << ": nothing is written before the first save";
    ASSERT_FALSE(changeState([](State& s) { s.Params = "+fps_max 100"; }).failed()) << name;
    EXPECT_EQ(readTestFile(statePath), encodeState(state)) << name;
    if (unreadable) {
      EXPECT_EQ(readTestFile(bad()), text) << name;
      EXPECT_TRUE(exists(bad())) << name;
    } else {
      EXPECT_FALSE(exists(bad())) << name;
    }
    // Only the first save keeps it: a second save leaves the kept copy as it is.
    writeTestFile(bad(), "kept");
    ASSERT_FALSE(saveState().failed()) << name;
    EXPECT_EQ(readTestFile(bad()), "kept") << name;
  }
  const std::string log = readTestFile(dir.file("launcher.log"));
  EXPECT_NE(log.find(" profile unreadable, kept as " + bad() + "\n"), std::string::npos) << log;
}

TEST_F(ProfileHostile, ALaterUnreadableFileReplacesTheKeptOne) {
  writeTestFile(bad(), "older");
  writeTestFile(statePath, "{broken");
  loadState();
  ASSERT_FALSE(saveState().failed());
  EXPECT_EQ(readTestFile(bad()), "{broken");
  EXPECT_EQ(readTestFile(statePath), encodeState(State{}));
}

TEST_F(ProfileHostile, ASaveThatCannotKeepTheFileDoesNotReplaceIt) {
  writeTestFile(statePath, "{broken");
  loadState();
  // A folder where the kept copy must go: it cannot be written, so the player's file stays.
  ASSERT_FALSE(makeDir(bad()).failed());
  EXPECT_TRUE(changeState([](State& s) { s.Nick = "x"; }).failed());
  EXPECT_EQ(readTestFile(statePath), "{broken");
  std::filesystem::remove_all(fsPath(bad()));
  ASSERT_FALSE(saveState().failed());
  EXPECT_EQ(readTestFile(bad()), "{broken");
}

TEST_F(ProfileHostile, StaleTemporaryFilesAreRemovedAtStart) {
  const std::string base = "launcher_state.json";
  const std::vector<std::string> stale = {base + ".tmp123-0", base + ".tmp4294967295-17"};
  const std::vector<std::string> others = {base + ".tmp", base + ".tmpx-1", base + ".tmp12-",
                                           "other.json.tmp1-1", base + ".bak"};
  for (const auto& n : stale) writeTestFile(dir.file(n), "{");
  for (const auto& n : others) writeTestFile(dir.file(n), "{");
  writeTestFile(statePath, R"({"nick":"Игрок"})");
  loadState();
  EXPECT_EQ(state.Nick, "Игрок");
  std::vector<std::string> want = others;
  want.push_back(base);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(namesIn(dir.path()), want);
}

TEST_F(ProfileHostile, TakenTemporaryNamesArePassedOver) {
  // A killed process with this process's id left its temporary files; the save goes on past
  // them. The names cover the first 1500 counts, far more than this test run has used.
  const std::string prefix = statePath + ".tmp" + std::to_string(ownPid()) + "-";
  for (int i = 0; i < 1500; ++i) writeTestFile(prefix + std::to_string(i), "");
  ASSERT_FALSE(changeState([](State& s) { s.Nick = "после"; }).failed());
  EXPECT_EQ(readTestFile(statePath), encodeState(state));
  EXPECT_EQ(state.Nick, "после");
  // The next start clears them all away.
  loadState();
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"launcher_state.json"}));
}

}  // namespace
}  // namespace zentar
