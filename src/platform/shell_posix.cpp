// The shell pieces around the window where there is no Win32: a message box prints to standard
// error, the folder picker chooses nothing, the dark title bar and the fault catcher do nothing,
// every process is the first of its folder and there is no icon to take away at the end.
#include <cstdio>
#include <cstdlib>

#include "platform/shell.h"

namespace zentar::tk {

void darkTitle(void*) {}

void messageBox(const std::string& text, const std::string& caption, unsigned) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

std::optional<std::string> chooseFolder(void*, const std::string&) { return std::nullopt; }

void armFaultCatcher(std::function<void(const std::string&)>) {}

bool claimInstance() { return true; }

bool handToRunning(const std::string&) { return false; }

void endProcess(int code) { std::_Exit(code); }

}  // namespace zentar::tk
