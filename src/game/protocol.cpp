/*
 * Builds the `reg add` argument lists for a link scheme and runs them in order, each only after
 * the one before it has exited with 0.
 */
#include "game/protocol.h"

#include "core/format.h"
#include "platform/process.h"
#include "platform/sys.h"

namespace zentar {

namespace {
constexpr const char* kKey = "HKCU\\Software\\Classes\\cs16";
}  // namespace

std::string protocolCommand(const std::string& exe) { return "\"" + exe + "\" \"%1\""; }

std::vector<std::vector<std::string>> protocolRegArgs(const std::string& exe) {
  const std::string key = kKey;
  // /f overwrites an existing value without asking, so registering again needs no answer at a
  // prompt. Windows treats the key as a link scheme because it has a value named "URL Protocol".
  return {
      {"add", key, "/ve", "/d", "URL:CS16 Launcher", "/f"},
      {"add", key, "/v", "URL Protocol", "/d", "", "/f"},
      {"add", key + "\\shell\\open\\command", "/ve", "/d", protocolCommand(exe), "/f"},
  };
}

Error registerProtocol(const RegRun& run) {
  return registerProtocolFor(exePath().value_or(""), run);
}

Error registerProtocolFor(const std::string& exe, const RegRun& run) {
  RegRun reg =
      run ? run : [](const std::vector<std::string>& args) { return runProcess("reg", args); };
  for (const auto& args : protocolRegArgs(exe)) {
    // No result means `reg` did not run to an exit status; a nonzero status means it ran and
    // refused.
    auto status = reg(args);
    if (!status) return Error::of(format("reg: %v", status.error().text()));
    if (*status != 0) return Error::of(format("reg: %v", exitStatusText(*status)));
  }
  return {};
}

}  // namespace zentar
