// Linux has no cmd: scripts stay UTF-8 and paths as they are.
#include "platform/cmd_script.h"

namespace zentar {

Result<std::string> cmdScriptBytes(std::string_view utf8) { return std::string(utf8); }

std::string cmdScriptPath(const std::string& path) { return path; }

}  // namespace zentar
