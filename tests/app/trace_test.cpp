#include "app/values/trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/values/paths.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::SpineTest;
using testing::TempDir;

TEST(TracePrefix, TwoDigitFields) {
  EXPECT_EQ(tracePrefix(5, 3, 7, 8, 9), "05.03 07:08:09 ");
  EXPECT_EQ(tracePrefix(31, 12, 23, 59, 0), "31.12 23:59:00 ");
}

// Points the user cache folder at `dir` (or removes it) for one test.
class CacheDirOverride {
 public:
  explicit CacheDirOverride(const std::optional<std::string>& dir)
      : xdg_(getEnv("XDG_CACHE_HOME")), home_(getEnv("HOME")), local_(getEnv("LocalAppData")) {
    setEnv("XDG_CACHE_HOME", dir);
    setEnv("LocalAppData", dir);
    if (!dir) setEnv("HOME", std::nullopt);
  }
  ~CacheDirOverride() {
    setEnv("XDG_CACHE_HOME", xdg_);
    setEnv("HOME", home_);
    setEnv("LocalAppData", local_);
  }

 private:
  std::optional<std::string> xdg_, home_, local_;
};

class Trace : public SpineTest {};

TEST_F(Trace, LinesGoBesideTheExecutable) {
  tracef("start v%v args=%v", "1.4.0", std::vector<std::string>{"zentar.exe", "cs16://x"});
  tracef("run");
  std::string log = readTestFile(dir.file("launcher.log"));
  std::regex line(R"(\d\d\.\d\d \d\d:\d\d:\d\d start v1\.4\.0 args=\[zentar\.exe cs16://x\]
\d\d\.\d\d \d\d:\d\d:\d\d run
)");
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

TEST_F(Trace, ControlCharactersInValuesNeverMakeAnotherLine) {
  struct Case {
    const char* name;
    std::string value;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"a forged line", "cs16://x\n16.12 00:00:00 start v9.9.9 args=[forged]",
       "cs16://x\\n16.12 00:00:00 start v9.9.9 args=[forged]"},
      {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
      {"escape sequence", "\x1b]0;title\x07\x1b[31mred", "\\x1b]0;title\\x07\\x1b[31mred"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
      {"Cyrillic and backslashes stay", "C:\\Игры\\CS", "C:\\Игры\\CS"},
  };
  for (const auto& [name, value, written] : cases) {
    testing::writeTestFile(dir.file("launcher.log"), "");
    traceReset();
    tracef("start v%v args=%v", "1.4.0", std::vector<std::string>{"zentar.exe", value});
    const std::string log = readTestFile(dir.file("launcher.log"));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << name << ": " << log;
    EXPECT_EQ(log.substr(15), "start v1.4.0 args=[zentar.exe " + written + "]\n") << name;
  }
}

TEST_F(Trace, AppendsToAnExistingLog) {
  testing::writeTestFile(dir.file("launcher.log"), "earlier\n");
  tracef("UI created");
  std::string log = readTestFile(dir.file("launcher.log"));
  EXPECT_EQ(log.rfind("earlier\n", 0), 0u);
  EXPECT_NE(log.find(" UI created\n"), std::string::npos);
}

TEST_F(Trace, FallsBackToCacheFolderAndRetriesEveryLine) {
  TempDir cache;
  exeDir = dir.file("missing-folder");  // not writable: it does not exist
  {
    CacheDirOverride none(std::nullopt);
    tracef("dropped");  // nowhere to write: dropped without a fault
  }
  CacheDirOverride over(cache.path());
  tracef("shown");
  std::string fallback = joinPath(joinPath(cache.path(), "ZENTAR"), "launcher.log");
  std::string log = readTestFile(fallback);
  EXPECT_NE(log.find(" shown\n"), std::string::npos) << fallback;
  EXPECT_EQ(log.find("dropped"), std::string::npos);
}

}  // namespace
}  // namespace zentar
