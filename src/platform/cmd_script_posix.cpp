// Linux has no cmd: scripts stay UTF-8 and paths as they are.
#include "platform/cmd_script.h"

namespace zentar {

Result<std::string> cmdScriptBytes(std::string_view utf8) { return std::string(utf8); }

std::string cmdScriptPath(const std::string& path) { return path; }

std::string cmdOutputText(std::string_view bytes) { return std::string(bytes); }

std::string systemCmdPath() { return "cmd"; }

}  // namespace zentar
