// What the Win32 toolkit and the shell pieces share, and the seams their tests use. Windows only.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/toolkit.h"

namespace zentar::tk {

// The main window's class: the hand-over to a running launcher looks for it.
inline constexpr wchar_t kMainClassName[] = L"ZentarMain";
// WM_COPYDATA's dwData of a text handed from a second start to the running launcher.
inline constexpr ULONG_PTR kHandedTag = 0x5A454E54;  // "ZENT"

// Runs fn(arg) inside a frame whose exception handler sees every structured exception that no
// code inside handled: on the armed thread, a fault is reported through the fault catcher and
// the process ends with 2. Every window procedure of ours runs through it.
void callAtBoundary(void (*fn)(void*), void* arg);

// The folder of a process's executable (0: this process), empty when it cannot be read.
std::wstring processFolder(DWORD pid);
// Two folders are one when they are equal without regard to letter case.
bool sameFolder(const std::wstring& a, const std::wstring& b);

// The toolkit's key for a virtual-key code; Key::other for a key it has no name for.
Key keyFromVk(unsigned vk);

namespace testing {
// Every Shell_NotifyIconW call of the toolkit goes through this; nullptr restores the real one.
using TrayNotify = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
void setTrayNotify(TrayNotify fn);
}  // namespace testing

}  // namespace zentar::tk
