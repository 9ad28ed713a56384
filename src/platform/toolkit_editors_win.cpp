// The Win32 toolkit's editors ("Edit" controls). Implements setUpEditor and setEditorMargins:
// margins, the subclasses that centre a single-line editor's text in its height (its rows above
// and below made non-client area in the editor's background) and keep a multi-line editor's text
// off its top and bottom edges, dark scroll bars, cue banners. Their colours come through the
// parent's WM_CTLCOLOREDIT in toolkit_paint_win.cpp.
#include <windows.h>
#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>

#include "platform/gdi_win.h"
#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {

namespace {

constexpr int kEditInset = 4;  // units above and below the text of multi-line editors

LRESULT CALLBACK lineEditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
LRESULT CALLBACK textEditProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);

// Dark scroll bars where the system has the dark theme for them (Windows 10 1809 and later);
// elsewhere the theme name is unknown and nothing changes. uxtheme is loaded at run time.
void darkScrollBar(HWND h) {
  static const auto setTheme = [] {
    using Fn = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    HMODULE ux = LoadLibraryW(L"uxtheme.dll");
    return ux ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ux, "SetWindowTheme")))
              : nullptr;
  }();
  if (setTheme) (void)setTheme(h, L"DarkMode_Explorer", nullptr);
}

// Multi-line editors keep their text off the top and bottom edges as the margins do off the
// sides (the editor adds those to the text rectangle itself); it resets that rectangle on every
// resize, so it is set again after each.
LRESULT textEditWork(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR ref) {
  if (msg == WM_NCDESTROY) RemoveWindowSubclass(h, textEditProc, 1);
  LRESULT r = DefSubclassProc(h, msg, wp, lp);
  if (msg == WM_SIZE || msg == WM_SETFONT || msg == EM_SETMARGINS) {
    RECT rc;
    GetClientRect(h, &rc);
    int inset = MulDiv(kEditInset, reinterpret_cast<Widget*>(ref)->tk->dpi(), 96);
    rc.top += inset, rc.bottom -= inset;
    if (rc.right > rc.left && rc.bottom > rc.top) SendMessageW(h, EM_SETRECTNP, 0, LPARAM(&rc));
  }
  return r;
}

// Single-line editors show their text centred in their height: the rows above and below the
// text line are made non-client area, painted in the editor's background and answering the
// mouse as the editor itself.
LRESULT lineEditWork(HWND h, UINT msg, WPARAM wp, LPARAM lp, DWORD_PTR ref) {
  auto* w = reinterpret_cast<Widget*>(ref);
  switch (msg) {
    case WM_NCCALCSIZE:
      if (wp) {
        LRESULT r = DefSubclassProc(h, msg, wp, lp);
        RECT& rc = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0];
        TEXTMETRICW tm{};
        {
          gdi::WindowDc dc(h);
          gdi::Selected sel(dc.get(),
                            reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
          GetTextMetricsW(dc.get(), &tm);
        }
        int pad = std::max(0, static_cast<int>(rc.bottom - rc.top - tm.tmHeight) / 2);
        rc.top += pad;
        rc.bottom -= pad;
        return r;
      }
      break;
    case WM_NCPAINT: {
      RECT wr, cr;
      GetWindowRect(h, &wr);
      GetClientRect(h, &cr);
      MapWindowPoints(h, HWND_DESKTOP, reinterpret_cast<POINT*>(&cr), 2);
      OffsetRect(&cr, -wr.left, -wr.top);
      OffsetRect(&wr, -wr.left, -wr.top);
      gdi::WindowDc dc(h, true);
      ExcludeClipRect(dc.get(), cr.left, cr.top, cr.right, cr.bottom);
      FillRect(dc.get(), &wr, w->tk->editorBrush(*w));
      return 0;
    }
    case WM_NCHITTEST: {
      RECT wr;
      GetWindowRect(h, &wr);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (PtInRect(&wr, pt)) return HTCLIENT;
      break;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(h, lineEditProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(h, msg, wp, lp);
}

LRESULT CALLBACK textEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  return atBoundary([&] { return textEditWork(h, msg, wp, lp, ref); });
}

LRESULT CALLBACK lineEditProc(HWND h, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  return atBoundary([&] { return lineEditWork(h, msg, wp, lp, ref); });
}

}  // namespace

void setEditorMargins(HWND h, int marginPx) {
  SendMessageW(h, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(marginPx, marginPx));
  // A new font changes the line editor's text height, hence its vertical padding.
  SetWindowPos(h, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void setUpEditor(Widget& w, int marginPx) {
  HWND h = w.hwnd;
  setEditorMargins(h, marginPx);
  if (w.spec.kind == Kind::lineEdit) SetWindowSubclass(h, lineEditProc, 1, DWORD_PTR(&w));
  if (w.spec.kind == Kind::textEdit) {
    SetWindowSubclass(h, textEditProc, 1, DWORD_PTR(&w));
    darkScrollBar(h);
  }
  if (w.spec.kind == Kind::lineEdit && !w.spec.cue.empty()) {
    // TRUE: the hint stays while the empty editor has the focus.
    SendMessageW(h, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(widen(w.spec.cue).c_str()));
  }
}

}  // namespace zentar::tk
