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
  ASSERT_FALSE(makeDir(work).failed());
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
    EXPECT_TRUE(r.failed());
    EXPECT_EQ(r.text().rfind("zentar-no-such-program: ", 0), 0u) << r.text();
  }
  EXPECT_TRUE(gameRecords(game).empty());  // nothing ran
}

// A program that must run elevated: the direct start is refused with the system's code, the
// shell's start (which asks the user) is tried with the same program, arguments and folder, and
// a refusal at the prompt is said in words. Both ways are stand-ins that report the codes
// Windows gives, the successful ones starting the fake game for real.
TEST_F(ProcessTest, ElevationThroughTheShellWhenTheDirectStartIsRefused) {
  std::string work = join(dir.path(), "рабочая папка");
  ASSERT_FALSE(makeDir(work).failed());
  const List args = {"-game", "cstrike", "+name", "Вася Пупкин", "+connect", "127.0.0.1:27015"};
  struct Way {
    bool starts;
    unsigned long code;  // when it does not start
  };
  struct Case {
    const char* name;
    Way direct, shell;
    bool shellAsked;
    std::string error;  // empty: the game starts
  };
  const std::string refused = exe + ": " + kElevationRefused;
  const std::vector<Case> cases = {
      {"direct start works", {true, 0}, {true, 0}, false, ""},
      {"another failure is not retried", {false, 2}, {true, 0}, false, "direct 2"},
      {"elevation through the shell", {false, kErrElevationRequired}, {true, 0}, true, ""},
      {"the user says no", {false, kErrElevationRequired}, {false, kErrCancelled}, true, refused},
      {"the shell fails otherwise", {false, kErrElevationRequired}, {false, 2}, true, "shell 2"},
  };
  std::size_t games = 0;
  for (const auto& c : cases) {
    int shellCalls = 0;
    auto way = [&](const char* tag, Way w, int* calls) -> Starter {
      return [&, tag, w, calls](const std::string& program, const List& a, const std::string& d) {
        if (calls) ++*calls;
        if (w.starts) return StartAttempt{startProcess(program, a, d), 0};
        return StartAttempt{Error::of(std::string(tag) + " " + std::to_string(w.code)), w.code};
      };
    };
    auto p = startOrElevate(exe, args, work, way("direct", c.direct, nullptr),
                            way("shell", c.shell, &shellCalls));
    EXPECT_EQ(shellCalls, c.shellAsked ? 1 : 0) << c.name;
    if (!c.error.empty()) {
      ASSERT_FALSE(p.ok()) << c.name;
      EXPECT_EQ(p.error().text(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(p.ok()) << c.name << ": " << p.error().text();
    ASSERT_TRUE(p->wait().ok()) << c.name;
    auto records = waitGameRecords(game, ++games);
    ASSERT_EQ(records.size(), games) << c.name;
  }
  for (const auto& r : gameRecords(game)) {
    EXPECT_EQ(r.args, args);
    EXPECT_EQ(r.cwd, work);
  }
}

}  // namespace
}  // namespace zentar
