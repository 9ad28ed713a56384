// The launcher's version: project(zentar VERSION …) in CMakeLists.txt, the one place it is
// written. The build generates the one file that defines it, so a new version recompiles that
// file and relinks, and the user agent, the bottom bar, the trace log's start line, `--version`,
// the Windows resources and the release's name all follow.
#pragma once

namespace zentar {

// "MAJOR.MINOR.PATCH", as CMake's PROJECT_VERSION.
extern const char* const kVersion;

}  // namespace zentar
