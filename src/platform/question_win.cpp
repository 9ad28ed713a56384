// askQuestion: MessageBoxW with Yes, No and Cancel.
#include "platform/question.h"

#include <windows.h>

#include "platform/utf16_win.h"

namespace zentar::tk {

Reply askQuestion(void* owner, const std::string& text, const std::string& caption) {
  const int got = MessageBoxW(static_cast<HWND>(owner), widen(text).c_str(),
                              widen(caption).c_str(), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (got == IDYES) return Reply::yes;
  if (got == IDNO) return Reply::no;
  return Reply::cancel;  // IDCANCEL, or 0 when the box could not be shown
}

}  // namespace zentar::tk
