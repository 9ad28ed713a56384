/*
 * Checks the player's profile first as text and then as a file. The format tests pass State values
 * straight through encodeState and decodeState, fixing the exact text written and what a damaged
 * or partial text leaves untouched. The file tests work on the shared state and statePath in a
 * sandbox folder: loadState fills the state, changeState alters it and saves, and saveState writes
 * it as it stands. They compare the bytes on disk with encodeState of the state in memory, also
 * after a failed save and after changes from several threads.
 */
#include "values/state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/file.h"
#include "support/sandbox.h"
#include "values/paths.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::SpineTest;
using testing::writeTestFile;

using List = std::vector<std::string>;

TEST(StateFormat, EmptyProfileWritesAllKeysWithNullLists) {
  // A list that was never set is written as null, while a set but empty one is written as [], as
  // the next test shows.
  EXPECT_EQ(encodeState(State{}),
            "{\n"
            " \"csPath\": \"\",\n"
            " \"nick\": \"\",\n"
            " \"params\": \"\",\n"
            " \"clientVersion\": \"\",\n"
            " \"installed\": null,\n"
            " \"friends\": null\n"
            "}");
}

TEST(StateFormat, ListsPathsAndHtmlCharacters) {
  State s;
  s.CsPath = "C:\\Games\\CS 1.6";
  s.Nick = "<Игрок&>";
  s.Params = "-freq 144\t-w 1280";
  s.ClientVersion = "1.4.2";
  s.Installed = List{"classic", "hd"};
  s.Friends = List{};
  EXPECT_EQ(encodeState(s),
            "{\n"
            " \"csPath\": \"C:\\\\Games\\\\CS 1.6\",\n"
            " \"nick\": \"\\u003cИгрок\\u0026\\u003e\",\n"
            " \"params\": \"-freq 144\\t-w 1280\",\n"
            " \"clientVersion\": \"1.4.2\",\n"
            " \"installed\": [\n"
            "  \"classic\",\n"
            "  \"hd\"\n"
            " ],\n"
            " \"friends\": []\n"
            "}");
}

// Each case decodes over a filled base profile, so the expected value also shows which fields the
// text must leave alone.
TEST(StateFormat, ReadingRules) {
  State base;
  base.Nick = "старый";
  base.Params = "-old";
  base.Installed = List{"a"};
  base.Friends = List{"f"};
  struct Case {
    const char* name;
    std::string text;
    State want;
  };
  auto with = [&](auto change) {
    State s = base;
    change(s);
    return s;
  };
  std::vector<Case> cases = {
      {"exact keys",
       R"({"csPath":"D:\\CS","nick":"Вася","params":"-x","clientVersion":"2","installed":["b"],"friends":[]})",
       with([](State& s) {
         s.CsPath = "D:\\CS";
         s.Nick = "Вася";
         s.Params = "-x";
         s.ClientVersion = "2";
         s.Installed = List{"b"};
         s.Friends = List{};
       })},
      {"number nick ignored, others taken", R"({"nick":5,"params":"-y"})",
       with([](State& s) { s.Params = "-y"; })},
      {"key in capitals", R"({"NICK":"Caps","ClientVERSION":"3"})", with([](State& s) {
         s.Nick = "Caps";
         s.ClientVersion = "3";
       })},
      {"null keeps text, clears list", R"({"nick":null,"friends":null})",
       with([](State& s) { s.Friends.reset(); })},
      {"wrong element type becomes empty text", R"({"friends":["a",1,null,"b"]})",
       with([](State& s) {
         // The list keeps its four places: the number and the null each turn into empty text
         // instead of being dropped.
         s.Friends = List{"a", "", "", "b"};
       })},
      {"list of wrong type ignored", R"({"installed":"x","friends":{}})", base},
      {"unknown keys ignored", R"({"volume":3,"nick":"n"})", with([](State& s) { s.Nick = "n"; })},
      {"byte-order mark", "\xEF\xBB\xBF{\"nick\":\"bom\"}", base},
      {"not JSON", "{\"nick\":", base},
      {"array at top", R"(["nick"])", base},
      {"null at top", "null", base},
      {"empty file", "", base},
      {"invalid UTF-8 reads as replacement", "{\"nick\":\"a\xff\"}",
       with([](State& s) { s.Nick = "a\xEF\xBF\xBD"; })},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one case's fields cannot leak into the next.
    State s = base;
    decodeState(c.text, s);
    EXPECT_EQ(s, c.want) << c.name;
  }
}

TEST(StateFormat, EncodedProfileReadsBackUnchanged) {
  State s;
  s.CsPath = "C:\\Program Files (x86)\\Steam\\steamapps\\common\\Half-Life";
  s.Nick = "\"<&>\" \u2028 \x01 ник";
  s.Params = "+cl_cmdrate 101";
  // Set but empty, so it must come back as an empty list and not as an unset one; State's
  // comparison tells the two apart.
  s.Installed = List{};
  s.Friends = List{"Vasya", "Петя"};
  State back;
  decodeState(encodeState(s), back);
  EXPECT_EQ(back, s);
}

class StateFile : public SpineTest {};

TEST_F(StateFile, FirstStartWithoutFileThenSave) {
  loadState();
  EXPECT_EQ(state, State{});
  ASSERT_FALSE(saveState().failed());
  EXPECT_EQ(readTestFile(statePath), encodeState(State{}));
}

TEST_F(StateFile, LoadsAndRewritesWholeFile) {
  writeTestFile(statePath, R"({"nick":"Игрок","friends":["a"],"extra":1})");
  loadState();
  EXPECT_EQ(state.Nick, "Игрок");
  // The loaded file has a friends list, so the optional holds a value here and can be
  // dereferenced.
  ASSERT_FALSE(changeState([](State& s) { s.Friends->clear(); }).failed());
  std::string text = readTestFile(statePath);
  EXPECT_NE(text.find(" \"friends\": []\n}"), std::string::npos) << text;
  // The save writes the State alone, so a key it does not know is gone after the first rewrite.
  EXPECT_EQ(text.find("extra"), std::string::npos);
}

// A save never writes into the profile file: it writes a new file and puts it in the old one's
// place, so a crash mid-save leaves the old profile whole. A second name (a hard link) for the
// old file keeps reading the old bytes; a save in place would change them.
TEST_F(StateFile, SaveReplacesAtomicallyAndLeavesNoTemporaryFiles) {
  // This text is deliberately not loaded. Loading it would mark it unreadable, and the first save
  // would then add a .bad copy and spoil the file count below.
  writeTestFile(statePath, "old");
  const std::string oldName = dir.file("old-profile.json");
  std::error_code ec;
  std::filesystem::create_hard_link(fsPath(statePath), fsPath(oldName), ec);
  ASSERT_FALSE(ec) << ec.message();
  // The first save parts the two names; the later ones replace a file that an earlier save put
  // there.
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(changeState([i](State& s) { s.Nick = "n" + std::to_string(i); }).failed());
  }
  EXPECT_EQ(readTestFile(statePath), encodeState(state));
  EXPECT_EQ(readTestFile(oldName), "old");
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2);  // the profile and the old file's second name
}

TEST_F(StateFile, FailedSaveReportsAndKeepsTheChangeInMemory) {
  // The folder does not exist, so the save has nowhere to write.
  statePath = dir.file("no-such-folder") + "/launcher_state.json";
  Error err = changeState([](State& s) { s.Nick = "kept"; });
  EXPECT_TRUE(err.failed());
  EXPECT_FALSE(err.text().empty());
  // The change is made before the save and is not rolled back when the save fails.
  EXPECT_EQ(state.Nick, "kept");
}

TEST_F(StateFile, ConcurrentChangesAllReachTheFile) {
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        (void)changeState([&](State& s) {
          // Whichever change comes first creates the list. If two changes could overlap, both
          // might start from the same list and one entry would be lost, leaving fewer than 4 * 25
          // = 100.
          if (!s.Installed) s.Installed.emplace();
          s.Installed->push_back(std::to_string(t) + "-" + std::to_string(i));
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  State onDisk;
  decodeState(readTestFile(statePath), onDisk);
  ASSERT_TRUE(onDisk.Installed);
  EXPECT_EQ(onDisk.Installed->size(), static_cast<std::size_t>(kThreads * kEach));
  // The last file written must hold the newest state, not one that a slower thread encoded
  // earlier.
  EXPECT_EQ(onDisk, stateCopy());
}

}  // namespace
}  // namespace zentar
