// The cs16:// link protocol: registered for the current user through the `reg` command, so that
// a link on a web page starts the launcher with the link as its first argument.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zentar {

// Runs `reg` with the given arguments to its end; its exit status.
using RegRun = std::function<Result<int>(const std::vector<std::string>& args)>;

// The command Windows runs for a link: the launcher's path in quotes, a space, "%1" in quotes.
std::string protocolCommand(const std::string& exe);

// The arguments of the three `reg add` calls, in order, for the launcher at `exe`.
std::vector<std::vector<std::string>> protocolRegArgs(const std::string& exe);

// Writes the three values under HKCU\Software\Classes\cs16 for the running executable (an
// empty path when the system cannot tell it), one `reg` call after the other. Stops at the
// first call that cannot be started or fails: "reg: " and the system's text or the exit status;
// the values written before it stay. Blocks until the calls have ended. `run` empty: the real
// `reg`.
Error registerProtocol(const RegRun& run = {});
// The same for another executable (zentar-cli registers the launcher beside it).
Error registerProtocolFor(const std::string& exe, const RegRun& run = {});

}  // namespace zentar
