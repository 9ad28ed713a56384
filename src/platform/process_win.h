// The two ways the Windows start of a window program takes, for the Windows tests to drive
// each on its own (startProcess joins them through startOrElevate).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace zentar {

// CreateProcessW with the program's path; a failure carries the system's error code.
StartAttempt startDirect(const std::string& program, const std::vector<std::string>& args,
                         const std::string& dir);

// ShellExecuteExW with the verb "runas": the shell asks the user for elevation (the consent
// prompt, owned by the window setPromptOwner gave) and starts the program with the same
// arguments and working folder. The user saying no is the code kErrCancelled.
StartAttempt startElevated(const std::string& program, const std::vector<std::string>& args,
                           const std::string& dir);

namespace testing {
// Every ShellExecuteExW call of startElevated goes through this; nullptr restores the real one.
using ShellExecute = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
void setShellExecute(ShellExecute fn);
}  // namespace testing

}  // namespace zentar
