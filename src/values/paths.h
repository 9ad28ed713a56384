// Process-wide paths and the link address, written once at start before any reader runs.
#pragma once

#include <string>

namespace zentar {

// Folder of the running executable ("." when its path is unknown).
extern std::string exeDir;
// The profile file: exeDir joined with "launcher_state.json".
extern std::string statePath;
// Server address from a "cs16://" link; empty when there is none.
extern std::string autoConnect;

// The kept copy of the last fetched configuration: exeDir joined with "launcher_cache.json",
// beside the profile. Follows exeDir.
std::string cfgCopyPath();

// exeDir from the running executable's path.
std::string findExeDir();

}  // namespace zentar
