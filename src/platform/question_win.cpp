// askQuestion: MessageBoxW with Yes, No and Cancel, its buttons named in Russian.
#include "platform/question.h"

#include <windows.h>

#include "platform/utf16_win.h"

namespace zentar::tk {
namespace {

// The box's buttons speak the language of the Windows it runs on; the launcher speaks Russian
// on any Windows, so they are renamed as the box is activated, before it is first drawn: a
// hook on this thread's window events that names the buttons of the first message box it sees
// and then removes itself.
thread_local HHOOK renameHook = nullptr;

void unhook() {
  if (renameHook) {
    UnhookWindowsHookEx(renameHook);
    renameHook = nullptr;
  }
}

LRESULT CALLBACK renameButtons(int code, WPARAM wp, LPARAM lp) {
  const HHOOK self = renameHook;
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wp);
    wchar_t cls[16] = {};
    GetClassNameW(box, cls, 16);
    if (std::wstring(cls) == L"#32770") {
      SetDlgItemTextW(box, IDYES, widen("&Да").c_str());
      SetDlgItemTextW(box, IDNO, widen("&Нет").c_str());
      SetDlgItemTextW(box, IDCANCEL, widen("Отмена").c_str());
      unhook();
    }
  }
  return CallNextHookEx(self, code, wp, lp);
}

}  // namespace

Reply askQuestion(void* owner, const std::string& text, const std::string& caption) {
  unhook();
  renameHook = SetWindowsHookExW(WH_CBT, renameButtons, nullptr, GetCurrentThreadId());
  const int got = MessageBoxW(static_cast<HWND>(owner), widen(text).c_str(),
                              widen(caption).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
  unhook();  // when the box never came up
  if (got == IDYES) return Reply::yes;
  if (got == IDNO) return Reply::no;
  return Reply::cancel;  // IDCANCEL, or 0 when the box could not be shown
}

}  // namespace zentar::tk
