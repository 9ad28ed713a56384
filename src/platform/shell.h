// The native pieces of the shell around the window: the dark title bar, message boxes, the
// folder picker, the fault catcher, one launcher per folder and the process's end. Win32 in
// shell_win.cpp (endProcess beside the notification icon it takes away, in the Win32 toolkit);
// inert twins in shell_posix.cpp. Functions run on the thread that calls them.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zentar::tk {

// Sets the dark title bar and rounded corners through dwmapi.dll loaded at run time; every
// failure is ignored.
void darkTitle(void* hwnd);
// A message box without owner: text, caption and the MessageBox type.
void messageBox(const std::string& text, const std::string& caption, unsigned type);
// The system's folder picker (the modern one where it exists, the older browse dialog
// otherwise); the chosen folder, or nothing when cancelled.
std::optional<std::string> chooseFolder(void* owner, const std::string& title);
// From now on a structured exception (access violation, ...) on the calling thread that no code
// handles calls onFault with its description before the process ends with 2: one that reaches a
// window procedure's boundary (Windows and Wine would otherwise swallow it there) or the top of
// the thread. A fault that code handles itself (a probe inside a system function) goes on
// unnoticed. An empty onFault disarms it.
void armFaultCatcher(std::function<void(const std::string&)> onFault);

// One launcher per folder: true when this process is the first from its executable's folder
// (the claim holds until the process ends), false when another one already runs there.
bool claimInstance();
// Hands `text` (at most kHandedMax bytes, platform/toolkit.h) to the window of the launcher running from the same
// folder, and lets that one come to the foreground. Waits a few seconds for a launcher that is
// still starting. False when none took it (the caller tells the player: nothing is dropped
// silently).
bool handToRunning(const std::string& text);
// Ends the process with `code` at once (no destructors, running tasks abandoned), after taking
// the notification-area icon away so that no dead icon stays behind. Any thread.
[[noreturn]] void endProcess(int code);

}  // namespace zentar::tk
