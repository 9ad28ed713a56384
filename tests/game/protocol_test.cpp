// Registering the cs16:// protocol with a stand-in for `reg` that records its calls.
#include "game/protocol.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/sys.h"

namespace zentar {
namespace {

using List = std::vector<std::string>;

// The tests hand the registration a lambda in place of the command runner and compare the argument
// lists it collects. call() spells out the expected lists in order: the key's default value, the
// empty URL Protocol value, then the open command for the given executable.
List call(int i, const std::string& exe) {
  switch (i) {
    case 0:
      return {"add", "HKCU\\Software\\Classes\\cs16", "/ve", "/d", "URL:CS16 Launcher", "/f"};
    case 1:
      return {"add", "HKCU\\Software\\Classes\\cs16", "/v", "URL Protocol", "/d", "", "/f"};
    default:
      return {"add",
              "HKCU\\Software\\Classes\\cs16\\shell\\open\\command",
              "/ve",
              "/d",
              "\"" + exe + "\" \"%1\"",
              "/f"};
  }
}

TEST(Protocol, CommandText) {
  EXPECT_EQ(protocolCommand("C:\\Program Files\\ЗЕНТАР\\zentar.exe"),
            "\"C:\\Program Files\\ЗЕНТАР\\zentar.exe\" \"%1\"");
  // An empty path still yields its pair of quotes, so %1 stays the second word.
  EXPECT_EQ(protocolCommand(""), "\"\" \"%1\"");
}

TEST(Protocol, ThreeRegCallsForTheRunningExecutable) {
  std::vector<List> calls;
  Error err = registerProtocol([&](const List& args) -> Result<int> {
    calls.push_back(args);
    return 0;
  });
  ASSERT_FALSE(err.failed()) << err.text();
  const std::string exe = exePath().value_or("");
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(calls, (std::vector<List>{call(0, exe), call(1, exe), call(2, exe)}));
  EXPECT_EQ(protocolRegArgs(exe), calls);
}

TEST(Protocol, StopsAtTheFirstFailedCall) {
  struct Case {
    std::size_t failing;
    Result<int> result;
    std::string want;
  };
  // An error from the runner gets the prefix "reg: " even if its text has one already; a nonzero
  // exit status is reported by number.
  const std::array cases = {
      Case{0, Error::of("reg: файл не найден (код 2)"), "reg: reg: файл не найден (код 2)"},
      Case{1, 1, "reg: код завершения 1"},
      Case{2, 5, "reg: код завершения 5"},
  };
  for (const auto& c : cases) {
    std::vector<List> calls;
    Error err = registerProtocolFor("C:\\l\\zentar.exe", [&](const List& args) -> Result<int> {
      calls.push_back(args);
      // The call is already recorded here: with failing = 1, the size is 2 on the second call,
      // which returns the bad result.
      return calls.size() == c.failing + 1 ? c.result : Result<int>(0);
    });
    ASSERT_TRUE(err.failed());
    EXPECT_EQ(err.text(), c.want);
    EXPECT_EQ(calls.size(), c.failing + 1);  // the later calls are not made
  }
}

}  // namespace
}  // namespace zentar
