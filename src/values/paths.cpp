/*
 * Holds the process-wide paths, which start as working-directory defaults, and derives the
 * executable's folder and the configuration copy's path.
 */
#include "values/paths.h"

#include "platform/file.h"
#include "platform/sys.h"

namespace zentar {

std::string exeDir = ".";
std::string statePath = "launcher_state.json";
std::string autoConnect;

std::string cfgCopyPath() { return joinPath(exeDir, "launcher_cache.json"); }

std::string findExeDir() {
  auto p = exePath();
  if (!p || p->empty()) return ".";
  return dirName(*p);
}

}  // namespace zentar
