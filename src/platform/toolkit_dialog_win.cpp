// The Win32 toolkit's password dialog: a modal dialog built from an in-memory template (a prompt,
// a masked editor, "ОК" as the default button and "Отмена"), so the dialog manager gives it
// Enter, Esc, Tab and the owner's disabling. Its font is named in dialog units, so it follows the
// monitor's DPI as the system scales dialogs of a per-monitor aware program.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {

namespace {

constexpr int kPromptId = 100;
constexpr int kEditId = 101;
// The longest password the editor takes, characters: far above what a game server's password
// holds, low enough that a stuck key cannot fill memory.
constexpr int kPasswordMax = 127;

// Dialog units. The prompt gets two lines; a longer one grows the dialog when it opens.
constexpr short kDlgW = 232, kDlgH = 74;
constexpr short kMargin = 8;
constexpr short kPromptH = 18;
constexpr short kEditY = kMargin + kPromptH + 4, kEditH = 14;
constexpr short kButtonW = 54, kButtonH = 15;
constexpr short kButtonY = kDlgH - kMargin - kButtonH;

// Builds a DLGTEMPLATE with its items in `out` (WORD aligned; items DWORD aligned).
class Template {
 public:
  void dialog(DWORD style, short cx, short cy, const std::wstring& title, short points,
              const wchar_t* face, WORD items) {
    DLGTEMPLATE t{};
    t.style = style;
    t.cdit = items;
    t.cx = cx;
    t.cy = cy;
    put(&t, sizeof t);
    word(0);  // no menu
    word(0);  // the standard dialog class
    text(title);
    word(static_cast<WORD>(points));
    text(face);
  }
  void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom,
            const std::wstring& title) {
    align();
    DLGITEMTEMPLATE t{};
    t.style = style | WS_CHILD | WS_VISIBLE;
    t.x = x;
    t.y = y;
    t.cx = cx;
    t.cy = cy;
    t.id = id;
    put(&t, sizeof t);
    word(0xFFFF);
    word(atom);
    text(title);
    word(0);  // no creation data
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(buf_.data()); }

 private:
  void put(const void* p, std::size_t n) {
    const auto* b = static_cast<const WORD*>(p);
    buf_.insert(buf_.end(), b, b + (n + 1) / 2);
  }
  void word(WORD w) { buf_.push_back(w); }
  void text(const std::wstring& s) {
    buf_.insert(buf_.end(), s.begin(), s.end());
    word(0);
  }
  void align() {
    if (buf_.size() % 2) word(0);
  }
  std::vector<WORD> buf_;  // WORDs, so the start is aligned for the template's DWORDs
};

struct Ask {
  std::wstring prompt;
  std::optional<std::string> typed;
};

// Moves a child window down by dy pixels.
void shiftDown(HWND dlg, int id, int dy) {
  HWND c = GetDlgItem(dlg, id);
  RECT r;
  GetWindowRect(c, &r);
  MapWindowPoints(HWND_DESKTOP, dlg, reinterpret_cast<POINT*>(&r), 2);
  SetWindowPos(c, nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A prompt longer than its two lines: the prompt, and the dialog under it, grow to hold it.
void fitPrompt(HWND dlg, const std::wstring& prompt) {
  HWND p = GetDlgItem(dlg, kPromptId);
  RECT pr;
  GetClientRect(p, &pr);
  HDC dc = GetDC(p);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(p, WM_GETFONT, 0, 0)));
  RECT need = pr;
  DrawTextW(dc, prompt.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(p, dc);
  const int dy = (need.bottom - need.top) - (pr.bottom - pr.top);
  if (dy <= 0) return;
  SetWindowPos(p, nullptr, 0, 0, pr.right, need.bottom - need.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (int id : {kEditId, IDOK, IDCANCEL}) shiftDown(dlg, id, dy);
  RECT wr;
  GetWindowRect(dlg, &wr);
  SetWindowPos(dlg, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top + dy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centred over the owner, kept inside the work area of the owner's monitor.
void placeOverOwner(HWND dlg) {
  HWND owner = GetWindow(dlg, GW_OWNER);
  RECT o{}, d{};
  GetWindowRect(dlg, &d);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  HMONITOR m = MonitorFromWindow(owner ? owner : dlg, MONITOR_DEFAULTTONEAREST);
  if (!GetMonitorInfoW(m, &mi)) return;
  if (!owner || !GetWindowRect(owner, &o)) o = mi.rcWork;
  const int w = d.right - d.left, h = d.bottom - d.top;
  const RECT& a = mi.rcWork;
  int x = o.left + ((o.right - o.left) - w) / 2;
  int y = o.top + ((o.bottom - o.top) - h) / 2;
  x = std::max<int>(a.left, std::min<int>(x, a.right - w));
  y = std::max<int>(a.top, std::min<int>(y, a.bottom - h));
  SetWindowPos(dlg, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads the editor's text into ask.typed and leaves no copy behind: the wide buffer is wiped and
// the editor emptied before the dialog goes.
void takeText(HWND dlg, Ask& ask) {
  HWND e = GetDlgItem(dlg, kEditId);
  const int n = GetWindowTextLengthW(e);
  std::vector<wchar_t> buf(static_cast<std::size_t>(n) + 1, L'\0');
  const int got = GetWindowTextW(e, buf.data(), n + 1);
  ask.typed = narrow(std::wstring_view(buf.data(), static_cast<std::size_t>(std::max(got, 0))));
  SecureZeroMemory(buf.data(), buf.size() * sizeof(wchar_t));
  SetWindowTextW(e, L"");
}

INT_PTR dialogWork(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* ask = reinterpret_cast<Ask*>(lp);
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      SetDlgItemTextW(dlg, kPromptId, ask->prompt.c_str());
      SendDlgItemMessageW(dlg, kEditId, EM_LIMITTEXT, kPasswordMax, 0);
      fitPrompt(dlg, ask->prompt);
      placeOverOwner(dlg);
      SetFocus(GetDlgItem(dlg, kEditId));
      return FALSE;  // the focus is set
    }
    case WM_COMMAND: {
      auto* ask = reinterpret_cast<Ask*>(GetWindowLongPtrW(dlg, DWLP_USER));
      const int id = LOWORD(wp);
      if (id == IDOK && ask) {
        takeText(dlg, *ask);
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        SetDlgItemTextW(dlg, kEditId, L"");
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK dialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  return static_cast<INT_PTR>(
      atBoundary([&] { return static_cast<LRESULT>(dialogWork(dlg, msg, wp, lp)); }));
}

}  // namespace

std::optional<std::string> passwordDialog(HWND owner, const std::string& title,
                                          const std::string& prompt) {
  constexpr WORD kButton = 0x0080, kEdit = 0x0081, kStatic = 0x0082;
  Template t;
  t.dialog(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, kDlgW, kDlgH,
           widen(title), 9, L"Segoe UI", 4);
  t.item(SS_LEFT | SS_NOPREFIX, kMargin, kMargin, kDlgW - 2 * kMargin, kPromptH, kPromptId,
         kStatic, L"");
  t.item(ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, kMargin, kEditY,
         kDlgW - 2 * kMargin, kEditH, kEditId, kEdit, L"");
  t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, kDlgW - kMargin - 2 * kButtonW - 6, kButtonY, kButtonW,
         kButtonH, IDOK, kButton, L"ОК");
  t.item(BS_PUSHBUTTON | WS_TABSTOP, kDlgW - kMargin - kButtonW, kButtonY, kButtonW, kButtonH,
         IDCANCEL, kButton, L"Отмена");
  Ask ask{widen(prompt), std::nullopt};
  const INT_PTR r = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, dialogProc,
                                            reinterpret_cast<LPARAM>(&ask));
  if (r != IDOK) return std::nullopt;
  return std::move(ask.typed);
}

}  // namespace zentar::tk
