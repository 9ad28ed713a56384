// Child processes, with the fake game as the child: natively through posix_spawn, and as the
// Windows binary under Wine through CreateProcessW, where the game's records show what the
// real Windows parsers made of our command line.
#include "platform/process.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/winpath.h"
#include "platform/file.h"
#include "support/fake_game.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using List = std::vector<std::string>;

const PathStyle kStyle = kPathSep == '\\' ? PathStyle::windows : PathStyle::posix;
std::string join(const std::string& a, const std::string& b) { return joinClean(a, b, kStyle); }

TEST(WinQuoting, EachArgument) {
  struct Case {
    std::string in, want;
  };
  const std::array cases = {
      Case{"", "\"\""},
      Case{"abc", "abc"},
      Case{"+connect", "+connect"},
      Case{"a b", "\"a b\""},
      Case{"a\tb", "\"a\tb\""},
      Case{"a\"b", "\"a\\\"b\""},
      Case{"\"", "\"\\\"\""},
      Case{"a\\b", "a\\b"},          // no quoting needed, backslashes as they are
      Case{"a\\", "a\\"},            // nor here: no closing quote follows
      Case{"a\\b c", "\"a\\b c\""},  // backslashes not before a quote stay single
      Case{"a b\\", "\"a b\\\\\""},  // doubled before the closing quote
      Case{"a\\\\ b\\\\", "\"a\\\\ b\\\\\\\\\""},
      Case{"a\\\"b", "\"a\\\\\\\"b\""},  // backslash before a quote: doubled, then \"
      Case{"\"a b\"", "\"\\\"a b\\\"\""},
      Case{"C:\\Games\\CS 1.6\\hl.exe", "\"C:\\Games\\CS 1.6\\hl.exe\""},
      Case{"Игрок", "Игрок"},
      Case{"Вася Пупкин", "\"Вася Пупкин\""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(quoteWinArg(in), want) << in;
}

TEST(WinQuoting, CommandLine) {
  EXPECT_EQ(
      winCommandLine("C:\\CS 1.6\\hl.exe",
                     {"-game", "cstrike", "+name", "Вася Пупкин", "", "+connect", "1.2.3.4:27015"}),
      "\"C:\\CS 1.6\\hl.exe\" -game cstrike +name \"Вася Пупкин\" \"\" +connect 1.2.3.4:27015");
  EXPECT_EQ(winCommandLine("reg", {}), "reg");
}

// Arguments that a careless quoting would split, join, lose or unescape.
const List kAwkward = {
    "",           " ",        "a b",
    "a\tb",       "a\"b",     "\"",
    "\\",         "\\\\",     "a\\",
    "a b\\",      "a\\\\\"b", "\\\"",
    "\"a b\"",    "x\"\" y",  "Игрок «Ёж»",
    "tab\tend\\", "%PATH%",   "^&|<>()",
    "-w 1280",    "+connect", "C:\\Program Files (x86)\\",
    "'single'",
};

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game = join(dir.path(), "Игры/CS 1.6");
    installFakeGame(game);
    exe = join(game, "hl.exe");
  }
  TempDir dir;
  std::string game, exe;
};

TEST_F(ProcessTest, ArgumentsAndFolderArriveAsGiven) {
  std::string work = join(dir.path(), "рабочая папка");
  ASSERT_FALSE(makeDir(work));
  auto p = startProcess(exe, kAwkward, work);
  ASSERT_TRUE(p.ok()) << p.error().text();
  EXPECT_GT(p->id(), 0);
  auto st = p->wait();
  ASSERT_TRUE(st.ok()) << st.error().text();
  EXPECT_EQ(*st, 0);
  auto records = waitGameRecords(game, 1);
  ASSERT_EQ(records.size(), 1u);
  const GameRecord& r = records[0];
  EXPECT_EQ(r.args, kAwkward) << r.cmdline;
  EXPECT_EQ(r.program, exe);
  EXPECT_EQ(r.cwd, work);
  if (kStyle == PathStyle::windows) {
    EXPECT_EQ(r.crt, kAwkward) << r.cmdline;  // the C runtime reads it the same way
    EXPECT_EQ(r.cmdline, winCommandLine(exe, kAwkward));
  }
  EXPECT_FALSE(p->wait().ok());  // waited for once only
}

TEST_F(ProcessTest, ExitStatusAndCapturedOutput) {
  auto st = runProcess(exe, {"--exit=7"});
  ASSERT_TRUE(st.ok()) << st.error().text();
  EXPECT_EQ(*st, 7);

  auto c = runCapture(exe, {"--print", "a b", "Игрок", "", "--exit=3"});
  ASSERT_TRUE(c.ok()) << c.error().text();
  EXPECT_EQ(c->status, 3);
  EXPECT_EQ(c->out, "--print\na b\nИгрок\n\n--exit=3\n");
  EXPECT_EQ(waitGameRecords(game, 2).size(), 2u);
}

TEST_F(ProcessTest, FailuresToStartNameTheProgram) {
  std::string missing = join(dir.path(), "нет такой/hl.exe");
  auto p = startProcess(missing, {});
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().text().rfind(missing + ": ", 0), 0u) << p.error().text();

  auto bad = startProcess(exe, {}, join(dir.path(), "нет папки"));
  EXPECT_FALSE(bad.ok());

  for (const auto& r : {runProcess("zentar-no-such-program", {}).error(),
                        runCapture("zentar-no-such-program", {}).error()}) {
    EXPECT_TRUE(r);
    EXPECT_EQ(r.text().rfind("zentar-no-such-program: ", 0), 0u) << r.text();
  }
  EXPECT_TRUE(gameRecords(game).empty());  // nothing ran
}

}  // namespace
}  // namespace zentar
