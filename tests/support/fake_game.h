// The fake game (tools/fakegame/hl.cpp) from the tests' side: where the build put it, a game
// folder made with it, and the records it leaves of how it was started.
#pragma once

#include <string>
#include <vector>

namespace zentar::testing {

// The fake game built beside the test binary (build/<preset>/tools/fakegame/hl[.exe]); fails
// the current test and gives "" when it is missing.
std::string fakeGamePath();

// Makes `folder` (created with its parents) a game folder: the fake game copied in as
// "hl.exe" and an empty "cstrike" folder. The launcher always starts "hl.exe"; on Linux the
// copy keeps its execute permission, and posix_spawn runs it whatever its name.
void installFakeGame(const std::string& folder);

// How one run of the fake game was started.
struct GameRecord {
  std::string cwd;                // its working folder
  std::string program;            // argument 0 as parsed
  std::string cmdline;            // Windows: the raw command line
  std::vector<std::string> args;  // the platform's parse (Windows: CommandLineToArgvW)
  std::vector<std::string> crt;   // Windows: the C runtime's parse
};

// The records the fake game in `folder` has written so far, in no particular order.
std::vector<GameRecord> gameRecords(const std::string& folder);
// Waits (a guard of about 20 s against a hang, not a measurement) until `folder` holds at
// least `count` records, and returns them.
std::vector<GameRecord> waitGameRecords(const std::string& folder, std::size_t count);

}  // namespace zentar::testing
