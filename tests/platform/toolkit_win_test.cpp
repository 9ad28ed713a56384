// The Win32 toolkit on a real window: needs a display (Xvfb under Wine), hence the ToolkitWin
// suite names that the plain Wine run leaves out.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gdi_win.h"
#include "platform/shell.h"
#include "platform/toolkit.h"
#include "platform/toolkit_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar::tk {
namespace {

constexpr ColorRef kBg = hexColor(0x101114);
constexpr ColorRef kBorder = hexColor(0x2C3038);
constexpr ColorRef kSurface = hexColor(0x16181C);
constexpr ColorRef kAccent = hexColor(0xFFB21A);
constexpr ColorRef kOnline = hexColor(0x4CCF6A);
constexpr ColorRef kMuted = hexColor(0x9E928C);
constexpr ColorRef kText = hexColor(0xF2F1ED);

enum : WidgetId { kPanel = 10, kPainted = 11, kLabel = 12, kLine = 13, kNews = 14 };

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

std::string className(HWND h) {
  wchar_t buf[64] = {};
  GetClassNameW(h, buf, 64);
  return narrow(buf);
}

// A child's rectangle in its parent's client coordinates, device pixels.
RECT childRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LONG fontHeight(HWND h) {
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  return lf.lfHeight;
}

// A line editor's text line lies in the middle of its height (the rows above and below it are
// non-client area that still answers the mouse as the editor).
void expectTextLineCentred(HWND line, int height) {
  RECT wr{}, cr{};
  GetWindowRect(line, &wr);
  GetClientRect(line, &cr);
  MapWindowPoints(line, HWND_DESKTOP, reinterpret_cast<POINT*>(&cr), 2);
  TEXTMETRICW tm{};
  HDC dc = GetDC(line);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(line, WM_GETFONT, 0, 0)));
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(line, dc);
  EXPECT_EQ(wr.bottom - wr.top, height);
  EXPECT_GE(cr.bottom - cr.top, tm.tmHeight);
  EXPECT_GT(cr.top - wr.top, 2);
  EXPECT_LE(std::abs((cr.top - wr.top) - (wr.bottom - cr.bottom)), 1);
  EXPECT_EQ(SendMessageW(line, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 3, wr.top + 1)), HTCLIENT);
}

// Counts WM_WINDOWPOSCHANGING sent to one window: every SetWindowPos sends it, even one that
// changes nothing (Wine then leaves out WM_WINDOWPOSCHANGED, so that one would not tell).
HWND gWatched = nullptr;
int gPosCalls = 0;
LRESULT CALLBACK countPosCalls(int code, WPARAM wp, LPARAM lp) {
  auto* cw = reinterpret_cast<CWPSTRUCT*>(lp);
  if (code == HC_ACTION && cw->hwnd == gWatched && cw->message == WM_WINDOWPOSCHANGING) ++gPosCalls;
  return CallNextHookEx(nullptr, code, wp, lp);
}

// The comctl32 6 editors (cue banners) as the launcher's manifest asks for them, through an
// activation context made here because the test program carries no manifest.
class CommonControls6 {
 public:
  CommonControls6() {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    path_ = std::wstring(dir) + L"zentar-toolkit-test.manifest";
    std::ofstream(narrow(path_)) << R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <dependency><dependentAssembly>
    <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
      processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
  </dependentAssembly></dependency>
</assembly>
)";
    ACTCTXW ac{};
    ac.cbSize = sizeof ac;
    ac.lpSource = path_.c_str();
    ctx_ = CreateActCtxW(&ac);
    if (ctx_ != INVALID_HANDLE_VALUE) ActivateActCtx(ctx_, &cookie_);
  }
  ~CommonControls6() {
    if (ctx_ != INVALID_HANDLE_VALUE) {
      DeactivateActCtx(0, cookie_);
      ReleaseActCtx(ctx_);
    }
    DeleteFileW(path_.c_str());
  }
  bool active() const { return ctx_ != INVALID_HANDLE_VALUE; }

 private:
  std::wstring path_;
  HANDLE ctx_ = INVALID_HANDLE_VALUE;
  ULONG_PTR cookie_ = 0;
};

// One small window of every kind of child, recording what reaches the caller.
struct TestWindow {
  std::vector<Event> events;
  std::vector<std::string> panics;
  std::vector<std::pair<int, int>> layouts;
  std::atomic<int> paints{0};
  std::function<void()> beforePaint;             // a test's fault, raised inside the painter
  std::function<void()> inLayout;                // and inside the layout
  std::unique_ptr<Toolkit> tk = win32Toolkit();  // last: its window goes before what it calls

  WindowSpec spec() {
    WindowSpec s;
    s.title = "ЗЕНТАР — проверка окна";
    s.bg = kBg;
    s.w = 400, s.h = 300, s.minW = 360, s.minH = 260;
    Image icon(32, 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) icon.set(x, y, unpack(kAccent));
    s.icon = icon;
    auto widget = [](WidgetId id, WidgetId parent, Kind kind, const char* name) {
      WidgetSpec w;
      w.id = id, w.parent = parent, w.kind = kind, w.name = name;
      return w;
    };
    WidgetSpec panel = widget(kPanel, 0, Kind::panel, "frame");
    panel.bg = kBorder;
    WidgetSpec painted = widget(kPainted, kPanel, Kind::painted, "button");
    painted.text = "КНОПКА";
    painted.cursor = Cursor::hand;
    painted.focusable = true;
    painted.paint = [this](Canvas& c, const PaintRequest& r) {
      ++paints;
      if (beforePaint) beforePaint();
      c.fillRect({0, 0, r.w, r.h}, kAccent);
      c.fillRect({4, 4, 10, 10}, kOnline);
    };
    painted.input = [this](const Event& e) { events.push_back(e); };
    WidgetSpec label = widget(kLabel, 0, Kind::label, "hint");
    label.text = "Ник в игре:";
    label.fg = kMuted;
    WidgetSpec line = widget(kLine, 0, Kind::lineEdit, "nickEdit");
    line.cue = "Игрок";
    line.fg = kText, line.bg = kSurface;
    WidgetSpec news = widget(kNews, 0, Kind::textEdit, "newsView");
    news.text = "первая\nвторая";
    news.fg = kText, news.bg = kSurface;
    s.widgets = {panel, painted, label, line, news};
    s.layout = [this](int w, int h) {
      layouts.emplace_back(w, h);
      if (inLayout) inLayout();
      tk->place(kPanel, {10, 10, 200, 100});
      tk->place(kPainted, {1, 1, 198, 98});
      tk->place(kLabel, {10, 120, 300, 20});
      tk->place(kLine, {10, 150, w - 20, 28});
      tk->place(kNews, {10, 190, w - 20, h - 200});
    };
    s.panic = [this](const std::string& what) { panics.push_back(what); };
    return s;
  }

  HWND main() { return static_cast<HWND>(tk->native()); }
  HWND child(WidgetId id) {
    HWND parent = id == kPainted ? GetDlgItem(main(), kPanel) : main();
    return GetDlgItem(parent, id);
  }
  int dev(int units) { return MulDiv(units, tk->dpi(), 96); }
};

TEST(ToolkitWin, CreatesTheTreeWithItsStylesColoursAndTexts) {
  CommonControls6 cc6;
  TestWindow t;
  ASSERT_FALSE(t.tk->create(t.spec()).failed());
  HWND main = t.main();
  ASSERT_TRUE(IsWindow(main));
  EXPECT_EQ(className(main), "ZentarMain");
  EXPECT_EQ(t.tk->text(0), "ЗЕНТАР — проверка окна");
  EXPECT_FALSE(IsWindowVisible(main)) << "created hidden";
  // The window's icons, big and small, at the system's sizes for the window's DPI.
  for (auto [which, metric] :
       {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    auto icon = reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, which, 0));
    ASSERT_TRUE(icon);
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    BITMAP bm{};
    GetObjectW(ii.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, GetSystemMetrics(metric));
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
  }

  struct Case {
    WidgetId id;
    const char* cls;
    LONG_PTR style;  // bits that must be set
  };
  for (auto [id, cls, style] : std::array<Case, 5>{{
           {kPanel, "ZentarPanel", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN},
           {kPainted, "ZentarPainted", WS_CHILD | WS_VISIBLE},
           {kLabel, "Static", WS_CHILD | WS_VISIBLE | SS_LEFT},
           {kLine, "Edit", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL},
           {kNews, "Edit", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY},
       }}) {
    SCOPED_TRACE(id);
    HWND h = t.child(id);
    ASSERT_TRUE(h);
    EXPECT_EQ(GetDlgCtrlID(h), id);
    EXPECT_EQ(className(h), cls);
    EXPECT_EQ(GetWindowLongPtrW(h, GWL_STYLE) & style, style);
  }
  HWND painted = t.child(kPainted);
  EXPECT_EQ(GetClassLongPtrW(painted, GCL_STYLE) & CS_DBLCLKS, 0u);
  EXPECT_EQ(t.tk->text(kPainted), "КНОПКА");
  EXPECT_EQ(narrow([&] {
              wchar_t b[64] = {};
              GetWindowTextW(painted, b, 64);
              return std::wstring(b);
            }()),
            "КНОПКА");

  // Layout ran once with the client size, and the children sit where it put them.
  ASSERT_EQ(t.layouts.size(), 1u);
  EXPECT_EQ(t.layouts[0], std::make_pair(400, 300));
  EXPECT_EQ(t.tk->clientW(), 400);
  EXPECT_EQ(t.tk->clientH(), 300);
  RECT pr = childRect(painted);
  EXPECT_EQ(pr.left, t.dev(1));
  EXPECT_EQ(pr.right, t.dev(199));
  EXPECT_EQ(pr.bottom, t.dev(99));
  EXPECT_EQ(t.tk->rect(kLine), (Rect{10, 150, 380, 28}));

  // Fonts: the default interface font at the window's DPI.
  EXPECT_EQ(fontHeight(t.child(kLabel)), -MulDiv(10, t.tk->dpi(), 72));

  // Colours through WM_CTLCOLOR*: the label's text on what is behind it, the editors' own; the
  // read-only editor asks as a static control.
  HDC dc = CreateCompatibleDC(nullptr);
  SendMessageW(main, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(t.child(kLabel)));
  EXPECT_EQ(GetTextColor(dc), kMuted);
  SendMessageW(main, WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(t.child(kLine)));
  EXPECT_EQ(GetTextColor(dc), kText);
  EXPECT_EQ(GetBkColor(dc), kSurface);
  SetBkColor(dc, 0);
  LRESULT br = SendMessageW(main, WM_CTLCOLORSTATIC, WPARAM(dc), LPARAM(t.child(kNews)));
  EXPECT_EQ(GetBkColor(dc), kSurface);
  LOGBRUSH lb{};
  GetObjectW(reinterpret_cast<HBRUSH>(br), sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, kSurface);
  DeleteDC(dc);

  // Editors: a lone line feed becomes CR LF inside, and comes back as it was.
  EXPECT_EQ(t.tk->text(kNews), "первая\nвторая");
  t.tk->setText(kNews, "a\nb\r\nc\n\nd");
  wchar_t raw[64] = {};
  GetWindowTextW(t.child(kNews), raw, 64);
  EXPECT_EQ(std::wstring(raw), L"a\r\nb\r\nc\r\n\r\nd");
  EXPECT_EQ(SendMessageW(t.child(kNews), EM_GETLINECOUNT, 0, 0), 5);
  EXPECT_EQ(t.tk->text(kNews), "a\nb\nc\n\nd");
  t.tk->setText(kLine, "ник");
  EXPECT_EQ(t.tk->text(kLine), "ник");
  t.tk->setText(kLine, "");
  // The cue banner, with the common controls the launcher's manifest selects.
  ASSERT_TRUE(cc6.active());
  wchar_t cue[32] = {};
  EXPECT_TRUE(SendMessageW(t.child(kLine), EM_GETCUEBANNER, WPARAM(cue), 32));
  EXPECT_EQ(narrow(cue), "Игрок");
  EXPECT_EQ(t.tk->text(kLine), "") << "the cue is never the text";

  // The line editor's text line sits in the middle of its height.
  expectTextLineCentred(t.child(kLine), t.dev(28));

  // The multi-line editor's text keeps off its top edge.
  RECT fr{};
  SendMessageW(t.child(kNews), EM_GETRECT, 0, LPARAM(&fr));
  EXPECT_GE(fr.top, t.dev(4));

  // Visibility is the widget's own flag.
  t.tk->setVisible(kLabel, false);
  EXPECT_FALSE(t.tk->visible(kLabel));
  t.tk->setVisible(kLabel, true);
  EXPECT_TRUE(t.tk->visible(kLabel));
}

TEST(ToolkitWin, PlacesInDevicePixelsSkipsNoMovesCentresAndKeepsTheMinimum) {
  TestWindow t;
  ASSERT_FALSE(t.tk->create(t.spec()).failed());
  HWND painted = t.child(kPainted);
  gWatched = painted;
  gPosCalls = 0;
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, countPosCalls, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(hook);
  t.tk->place(kPainted, {1, 1, 198, 98});  // where it is already
  EXPECT_EQ(gPosCalls, 0);
  t.tk->place(kPainted, {3, 5, 50, 40});
  EXPECT_EQ(gPosCalls, 1);
  t.tk->place(kPainted, {3, 5, 50, 40});
  EXPECT_EQ(gPosCalls, 1);
  UnhookWindowsHookEx(hook);
  gWatched = nullptr;
  RECT r = childRect(painted);
  EXPECT_EQ(r.left, t.dev(3));
  EXPECT_EQ(r.top, t.dev(5));
  EXPECT_EQ(r.right, t.dev(53));
  EXPECT_EQ(r.bottom, t.dev(45));
  EXPECT_EQ(t.tk->rect(kPainted), (Rect{3, 5, 50, 40}));

  // First show: centred on the work area.
  t.tk->show();
  pump();
  EXPECT_TRUE(IsWindowVisible(t.main()));
  RECT wa{}, wr{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  GetWindowRect(t.main(), &wr);
  EXPECT_NEAR((wr.left + wr.right) / 2, (wa.left + wa.right) / 2, 1);
  EXPECT_NEAR((wr.top + wr.bottom) / 2, (wa.top + wa.bottom) / 2, 1);

  // Smaller than the minimum: the client area stays at the minimum; larger: layout follows.
  SetWindowPos(t.main(), nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
  RECT cr{};
  GetClientRect(t.main(), &cr);
  EXPECT_GE(cr.right, t.dev(360));
  EXPECT_GE(cr.bottom, t.dev(260));
  SetWindowPos(t.main(), nullptr, 0, 0, wr.right - wr.left + 100, wr.bottom - wr.top + 50,
               SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(t.layouts.back(), std::make_pair(500, 350));
  EXPECT_EQ(t.tk->rect(kLine), (Rect{10, 150, 480, 28}));
  EXPECT_EQ(childRect(t.child(kLine)).right, t.dev(490));
}

TEST(ToolkitWin, PostedFunctionsRunInOrderOnTheUiThread) {
  TestWindow t;
  bool early = false;
  t.tk->post([&] { early = true; });  // no window yet: dropped
  ASSERT_FALSE(t.tk->create(t.spec()).failed());
  pump();
  EXPECT_FALSE(early);

  constexpr int kThreads = 4, kEach = 2000;
  DWORD ui = GetCurrentThreadId();
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<int> offThread{0};
  std::thread feeder([&] {
    std::vector<std::thread> ts;
    for (int i = 0; i < kThreads; ++i) {
      ts.emplace_back([&, i] {
        for (int k = 0; k < kEach; ++k) {
          t.tk->post([&, i, k] {
            if (GetCurrentThreadId() != ui) ++offThread;
            seen[i].push_back(k);
          });
          if (k % 500 == 0) t.tk->repaint(kPainted);
        }
      });
    }
    for (auto& th : ts) th.join();
    // Queued after everything above: closes the window, which ends run().
    t.tk->post([&] { DestroyWindow(t.main()); });
  });
  t.tk->run();
  feeder.join();
  EXPECT_FALSE(IsWindow(t.main()));
  EXPECT_EQ(offThread, 0);
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_EQ(seen[i].size(), static_cast<std::size_t>(kEach)) << i;
    for (int k = 0; k < kEach; ++k) ASSERT_EQ(seen[i][k], k) << i;
  }
  EXPECT_TRUE(t.panics.empty());
}

// The painted widget's pixels as the screen has them: a copy of its client area.
std::vector<ColorRef> grab(HWND h, int& w, int& hgt) {
  RECT r;
  GetClientRect(h, &r);
  w = r.right, hgt = r.bottom;
  HDC src = GetDC(h);
  HDC mem = CreateCompatibleDC(src);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -hgt;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, w, hgt, src, 0, 0, SRCCOPY);
  GdiFlush();
  std::vector<ColorRef> out(static_cast<std::size_t>(w) * hgt);
  auto* p = static_cast<const std::uint8_t*>(bits);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = p[4 * i + 2] | (p[4 * i + 1] << 8) | (p[4 * i] << 16);
  }
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(h, src);
  return out;
}

TEST(ToolkitWin, PaintsThroughTheBackBufferAndReportsPainterFailures) {
  {
    TestWindow t;
    ASSERT_FALSE(t.tk->create(t.spec()).failed());
    t.tk->show();
    HWND painted = t.child(kPainted);
    UpdateWindow(t.main());
    pump();
    EXPECT_GT(t.paints.load(), 0);
    int w = 0, h = 0;
    auto px = grab(painted, w, h);
    ASSERT_EQ(w, t.dev(198));
    ASSERT_EQ(h, t.dev(98));
    EXPECT_EQ(px[static_cast<std::size_t>(t.dev(50)) * w + t.dev(100)], kAccent);
    EXPECT_EQ(px[static_cast<std::size_t>(t.dev(8)) * w + t.dev(8)], kOnline);
    EXPECT_EQ(px[static_cast<std::size_t>(t.dev(3)) * w + t.dev(3)], kAccent);
    EXPECT_EQ(px[static_cast<std::size_t>(h - 1) * w + w - 1], kAccent);
    // The frame panel shows its own colour around the painted widget.
    int fw = 0, fh = 0;
    auto frame = grab(t.child(kPanel), fw, fh);
    EXPECT_EQ(frame[0], kBorder);
    EXPECT_EQ(frame[static_cast<std::size_t>(fh - 1) * fw + fw - 1], kBorder);
    EXPECT_TRUE(t.panics.empty());
  }
  // A painter's exception reaches panic with its text, and the window goes when panic returns.
  struct Case {
    std::function<void()> fault;
    const char* want;
  };
  for (auto& [fault, want] : std::array<Case, 2>{{
           {[] { throw std::runtime_error("художник упал"); }, "художник упал"},
           {[] { throw 42; }, "неизвестное исключение"},
       }}) {
    SCOPED_TRACE(want);
    TestWindow t;
    ASSERT_FALSE(t.tk->create(t.spec()).failed());
    t.tk->show();
    UpdateWindow(t.main());
    t.beforePaint = fault;
    t.tk->repaint(kPainted);
    UpdateWindow(t.child(kPainted));
    ASSERT_EQ(t.panics.size(), 1u);
    EXPECT_EQ(t.panics[0], want);
    pump();
    EXPECT_FALSE(IsWindow(t.main()));
  }
}

TEST(ToolkitWin, TranslatesInputAndFollowsADpiChange) {
  TestWindow t;
  ASSERT_FALSE(t.tk->create(t.spec()).failed());
  t.tk->show();
  pump();
  HWND p = t.child(kPainted);
  ASSERT_EQ(t.tk->dpi(), 96) << "the prefix runs at 100 %";
  auto at = [&](int x, int y) { return MAKELPARAM(t.dev(x), t.dev(y)); };
  auto wheelAt = [&](int x, int y) {
    POINT pt{t.dev(x), t.dev(y)};
    ClientToScreen(p, &pt);
    return MAKELPARAM(pt.x, pt.y);
  };
  // Each message, and the event it must give (units relative to the widget).
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    t.events.clear();
    SendMessageW(p, WM_LBUTTONDOWN, MK_LBUTTON, at(30, 45));
    EXPECT_EQ(GetCapture(), p);
    EXPECT_EQ(GetFocus(), p);
    EXPECT_EQ(t.tk->focused(), kPainted);
    SendMessageW(p, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, at(40, 20));
    SendMessageW(p, WM_LBUTTONUP, 0, at(41, 21));
    EXPECT_EQ(GetCapture(), nullptr);
    SendMessageW(p, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, at(2, 3));
    SendMessageW(p, WM_MBUTTONUP, 0, at(60, 70));
    SendMessageW(p, WM_MOUSEWHEEL, WPARAM(static_cast<WORD>(-WHEEL_DELTA)) << 16, wheelAt(20, 10));
    SendMessageW(p, WM_KEYDOWN, VK_DOWN, 0);
    SendMessageW(p, WM_MOUSELEAVE, 0, 0);
    using T = Event::Type;
    struct Want {
      T type;
      int x, y, button, wheel;
      Key key;
      bool shift, ctrl;
    };
    const std::array<Want, 8> want{{
        {T::press, 30, 45, 1, 0, Key::none, false, false},
        {T::move, 40, 20, 0, 0, Key::none, true, false},
        {T::release, 41, 21, 1, 0, Key::none, false, false},
        {T::press, 2, 3, 2, 0, Key::none, false, true},
        {T::release, 60, 70, 3, 0, Key::none, false, false},
        {T::wheel, 20, 10, 0, -120, Key::none, false, false},
        {T::key, 0, 0, 0, 0, Key::down, false, false},
        {T::leave, 0, 0, 0, 0, Key::none, false, false},
    }};
    ASSERT_EQ(t.events.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      const Event& e = t.events[i];
      EXPECT_EQ(e.type, want[i].type);
      EXPECT_EQ(e.x, want[i].x);
      EXPECT_EQ(e.y, want[i].y);
      EXPECT_EQ(e.button, want[i].button);
      EXPECT_EQ(e.wheel, want[i].wheel);
      EXPECT_EQ(e.key, want[i].key);
      EXPECT_EQ(e.shift, want[i].shift);
      EXPECT_EQ(e.ctrl, want[i].ctrl);
    }
    // The hand cursor over this widget.
    SendMessageW(p, WM_SETCURSOR, WPARAM(p), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_HAND));
  };
  check("96 dpi");
  SetFocus(t.main());

  // Moving to a 150 % monitor: the suggested rectangle, fonts, layout and input follow.
  RECT wr{};
  GetWindowRect(t.main(), &wr);
  RECT frame{0, 0, MulDiv(400, 144, 96), MulDiv(300, 144, 96)};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  RECT suggested{wr.left, wr.top, wr.left + frame.right - frame.left,
                 wr.top + frame.bottom - frame.top};
  std::size_t layoutsBefore = t.layouts.size();
  SendMessageW(t.main(), WM_DPICHANGED, MAKEWPARAM(144, 144), LPARAM(&suggested));
  EXPECT_EQ(t.tk->dpi(), 144);
  EXPECT_GT(t.layouts.size(), layoutsBefore);
  EXPECT_EQ(t.layouts.back(), std::make_pair(400, 300));
  EXPECT_EQ(fontHeight(t.child(kLabel)), -20);
  EXPECT_EQ(fontHeight(t.child(kLine)), -20);
  RECT pr = childRect(p);
  EXPECT_EQ(pr.left, 2);  // 1.5 rounds away from zero, as MulDiv does
  EXPECT_EQ(pr.right, 299);
  EXPECT_EQ(pr.bottom, 149);
  EXPECT_EQ(childRect(t.child(kLine)).right, 585);
  expectTextLineCentred(t.child(kLine), 42);
  check("144 dpi");
  UpdateWindow(t.main());
  int w = 0, h = 0;
  auto px = grab(p, w, h);
  ASSERT_EQ(w, 297);
  // The green square from (4, 4) units, 10 units wide: device 6 to 21.
  EXPECT_EQ(px[static_cast<std::size_t>(6) * w + 6], kOnline);
  EXPECT_EQ(px[static_cast<std::size_t>(20) * w + 20], kOnline);
  EXPECT_EQ(px[static_cast<std::size_t>(21) * w + 21], kAccent);
  EXPECT_TRUE(t.panics.empty());
}

// Virtual-key codes become the toolkit's keys in one place; a key without a name is "other".
TEST(Win32Keys, VirtualKeysBecomeTheToolkitsKeys) {
  const std::array<std::pair<unsigned, Key>, 24> cases{{
      {VK_TAB, Key::tab},       {VK_RETURN, Key::enter},  {VK_SPACE, Key::space},
      {VK_ESCAPE, Key::escape}, {VK_BACK, Key::backspace}, {VK_DELETE, Key::del},
      {VK_LEFT, Key::left},     {VK_UP, Key::up},          {VK_RIGHT, Key::right},
      {VK_DOWN, Key::down},     {VK_HOME, Key::home},      {VK_END, Key::end},
      {VK_PRIOR, Key::pageUp},  {VK_NEXT, Key::pageDown},  {VK_APPS, Key::apps},
      {VK_F10, Key::f10},       {'0', Key::digit0},        {'5', Key::digit5},
      {'9', Key::digit9},       {'A', Key::a},             {'Z', Key::z},
      {VK_NUMPAD1, Key::other}, {VK_F1, Key::other},       {VK_SHIFT, Key::other},
  }};
  for (auto [vk, key] : cases) EXPECT_EQ(keyFromVk(vk), key) << "virtual key " << vk;
  for (unsigned vk = 'A'; vk <= 'Z'; ++vk) {
    EXPECT_EQ(keyFromVk(vk), keyLetter(static_cast<char>(vk))) << "letter " << char(vk);
  }
}

// The native controls' fonts are the font cache's, as the painters' are: one per DPI. After a
// move to another DPI the old DPI's fonts go, once this window (their last holder) has let go.
TEST(ToolkitWin, NativeControlsTakeTheCachedFontsOfTheirDpi) {
  TestWindow t;
  ASSERT_FALSE(t.tk->create(t.spec()).failed());
  const FontSpec plain{"Segoe UI", 10, false};
  int dpi = t.tk->dpi();
  auto fontOf = [](HWND h) { return reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)); };
  HFONT before = fontOf(t.child(kLabel));
  EXPECT_EQ(before, gdi::cachedFont(plain, dpi));
  EXPECT_EQ(fontOf(t.child(kLine)), before);
  int next = dpi == 144 ? 120 : 144;
  RECT wr{};
  GetWindowRect(t.main(), &wr);
  SendMessageW(t.main(), WM_DPICHANGED, MAKEWPARAM(next, next), LPARAM(&wr));
  HFONT after = fontOf(t.child(kLabel));
  EXPECT_EQ(after, gdi::cachedFont(plain, next));
  EXPECT_EQ(fontOf(t.child(kNews)), after);
  EXPECT_EQ(GetObjectType(before), 0u) << "the old DPI's font is gone";
  EXPECT_EQ(GetObjectType(after), static_cast<DWORD>(OBJ_FONT));
}

TEST(ToolkitWin, OffersWindowKeysBeforeTheFocusedWidget) {
  TestWindow t;
  std::vector<Event> offered;
  WindowSpec s = t.spec();
  // The window takes Enter, Tab and Ctrl+2; the arrows it leaves to the focused widget.
  s.key = [&](const Event& e) {
    offered.push_back(e);
    return e.key == Key::enter || e.key == Key::tab || (e.ctrl && e.key == Key::digit2);
  };
  ASSERT_FALSE(t.tk->create(std::move(s)).failed());
  t.tk->show();
  // Focus kept across a deactivation: the editor has it again when the window comes back.
  t.tk->focus(kLine);
  EXPECT_EQ(t.tk->focused(), kLine);
  SendMessageW(t.main(), WM_ACTIVATE, WA_INACTIVE, 0);
  SetFocus(t.main());
  SendMessageW(t.main(), WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(t.tk->focused(), kLine);
  t.tk->focus(kPainted);
  EXPECT_EQ(t.tk->focused(), kPainted);
  BYTE saved[256];
  GetKeyboardState(saved);
  HWND p = t.child(kPainted);
  for (WPARAM k : {WPARAM('A'), WPARAM(VK_RETURN), WPARAM(VK_DOWN)})
    PostMessageW(p, WM_KEYDOWN, k, 1);
  PostMessageW(t.child(kLine), WM_KEYDOWN, VK_TAB, 1);
  // The control key held down for what follows, as this thread's keyboard state says.
  t.tk->post([] {
    BYTE ks[256];
    GetKeyboardState(ks);
    ks[VK_CONTROL] = 0x80;
    SetKeyboardState(ks);
  });
  PostMessageW(p, WM_KEYDOWN, '2', 1);
  PostMessageW(t.main(), WM_CLOSE, 0, 0);
  t.tk->run();
  SetKeyboardState(saved);
  EXPECT_FALSE(IsWindow(t.main()));
  ASSERT_EQ(offered.size(), 4u);
  EXPECT_EQ(offered[0].key, Key::enter);
  EXPECT_EQ(offered[1].key, Key::down);
  EXPECT_EQ(offered[2].key, Key::tab);
  EXPECT_EQ(offered[3].key, Key::digit2);
  EXPECT_TRUE(offered[3].ctrl);
  EXPECT_FALSE(offered[0].ctrl);
  for (const Event& e : offered) EXPECT_EQ(e.type, Event::Type::key);
  // The widget got what the window did not take: 'A' (never offered) and the down arrow.
  std::vector<Key> got;
  for (const Event& e : t.events) {
    if (e.type == Event::Type::key) got.push_back(e.key);
  }
  EXPECT_EQ(got, (std::vector<Key>{Key::a, Key::down}));
}

TEST(ToolkitWin, TrayIconClicksReachTheHandler) {
  TestWindow t;
  ASSERT_FALSE(t.tk->create(t.spec()).failed());
  int clicks = 0;
  TraySpec tray;
  tray.tooltip = "ЗЕНТАР — CS 1.6 лаунчер";
  tray.balloonTitle = "ЗЕНТАР";
  tray.balloonText = "Лаунчер запущен. Приятной игры!";
  tray.icon = Image(16, 16);
  tray.onClick = [&] { ++clicks; };
  ASSERT_FALSE(t.tk->addTray(std::move(tray)).failed());
  // The icon's callback (version 4: the mouse message in the low word); moves do nothing.
  constexpr UINT kTrayMsg = WM_APP + 2;
  SendMessageW(t.main(), kTrayMsg, 0, MAKELPARAM(WM_MOUSEMOVE, 1));
  EXPECT_EQ(clicks, 0);
  SendMessageW(t.main(), kTrayMsg, 0, MAKELPARAM(WM_LBUTTONUP, 1));
  SendMessageW(t.main(), kTrayMsg, 0, MAKELPARAM(WM_RBUTTONUP, 1));
  EXPECT_EQ(clicks, 2);
}

// Every Shell_NotifyIconW call of the toolkit, recorded and then made for real.
struct TrayCall {
  DWORD msg;
  UINT flags;
  DWORD state;
  bool icon;
  DWORD info;
};
std::vector<TrayCall> gTrayCalls;
BOOL WINAPI recordTray(DWORD msg, PNOTIFYICONDATAW nid) {
  gTrayCalls.push_back({msg, nid->uFlags, nid->dwState & nid->dwStateMask, nid->hIcon != nullptr,
                        nid->dwInfoFlags});
  if (msg == NIM_DELETE) {
    std::fprintf(stderr, "tray: NIM_DELETE\n");
    std::fflush(stderr);
  }
  return Shell_NotifyIconW(msg, nid);
}

TraySpec startTray() {
  TraySpec tray;
  tray.tooltip = "ЗЕНТАР — CS 1.6 лаунчер";
  tray.balloonTitle = "ЗЕНТАР";
  tray.balloonText = "Лаунчер запущен. Приятной игры!";
  tray.icon = Image(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tray.icon.set(x, y, unpack(kAccent));
  return tray;
}

// The balloon is asked for once the icon is in place, visible and with its picture; after
// Explorer restarts ("TaskbarCreated") the icon is added again, the same way, without a balloon.
TEST(ToolkitWin, TrayIconIsShownWithItsPictureBeforeTheBalloonAndComesBackAfterExplorer) {
  gTrayCalls.clear();
  testing::setTrayNotify(recordTray);
  {
    TestWindow t;
    ASSERT_FALSE(t.tk->create(t.spec()).failed());
    ASSERT_FALSE(t.tk->addTray(startTray()).failed());
    ASSERT_GE(gTrayCalls.size(), 3u);
    const TrayCall& add = gTrayCalls[0];
    EXPECT_EQ(add.msg, static_cast<DWORD>(NIM_ADD));
    EXPECT_TRUE(add.flags & NIF_ICON);
    EXPECT_TRUE(add.icon);
    EXPECT_TRUE(add.flags & NIF_TIP);
    EXPECT_FALSE((add.flags & NIF_STATE) && (add.state & NIS_HIDDEN)) << "added hidden";
    EXPECT_EQ(gTrayCalls[1].msg, static_cast<DWORD>(NIM_SETVERSION));
    EXPECT_EQ(gTrayCalls.back().msg, static_cast<DWORD>(NIM_MODIFY));
    EXPECT_EQ(gTrayCalls.back().flags, static_cast<UINT>(NIF_INFO));
    EXPECT_EQ(gTrayCalls.back().info, static_cast<DWORD>(NIIF_INFO));
    std::size_t balloons = 0;
    for (const TrayCall& c : gTrayCalls) balloons += (c.flags & NIF_INFO) ? 1 : 0;
    EXPECT_EQ(balloons, 1u);

    // Explorer restarts: its icons are gone, and every top-level window hears the message.
    NOTIFYICONDATAW gone{};
    gone.cbSize = sizeof gone;
    gone.hWnd = t.main();
    gone.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &gone);
    gTrayCalls.clear();
    SendMessageW(t.main(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    ASSERT_EQ(gTrayCalls.size(), 2u);
    EXPECT_EQ(gTrayCalls[0].msg, static_cast<DWORD>(NIM_ADD));
    EXPECT_TRUE(gTrayCalls[0].icon);
    EXPECT_EQ(gTrayCalls[1].msg, static_cast<DWORD>(NIM_SETVERSION));
    // The icon is really there again: the shell takes a change to it.
    NOTIFYICONDATAW tip{};
    tip.cbSize = sizeof tip;
    tip.hWnd = t.main();
    tip.uID = 1;
    tip.uFlags = NIF_TIP;
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &tip));
    gTrayCalls.clear();
  }
  // The window's end takes the icon away.
  ASSERT_EQ(gTrayCalls.size(), 1u);
  EXPECT_EQ(gTrayCalls[0].msg, static_cast<DWORD>(NIM_DELETE));
  testing::setTrayNotify(nullptr);
}

// endProcess ends at once, and takes the notification icon away first.
TEST(ToolkitWinFault, EndProcessTakesTheTrayIconAwayBeforeEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing::setTrayNotify(recordTray);
        TestWindow t;
        if (t.tk->create(t.spec()).failed() || t.tk->addTray(startTray()).failed()) std::exit(5);
        endProcess(3);
      },
      ::testing::ExitedWithCode(3), "tray: NIM_DELETE");
}

// The window icon: the caller's picture at the system's big and small sizes for the window's DPI.
TEST(ToolkitWin, TheWindowHasItsIconAtTheSystemSizes) {
  TestWindow t;
  ASSERT_FALSE(t.tk->create(t.spec()).failed());
  for (auto [which, metric] : {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    auto icon = reinterpret_cast<HICON>(SendMessageW(t.main(), WM_GETICON, which, 0));
    ASSERT_NE(icon, nullptr) << which;
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(icon, &ii));
    BITMAP bm{};
    GetObjectW(ii.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, GetSystemMetrics(metric)) << which;
    if (ii.hbmColor) DeleteObject(ii.hbmColor);
    if (ii.hbmMask) DeleteObject(ii.hbmMask);
  }
}

// A fault that code handles itself (a memory probe inside a system function) goes on unnoticed,
// on the armed thread, in and outside a window procedure; the one nobody handles still ends the
// process (the test below).
TEST(ToolkitWinFault, AHandledFaultOnTheArmedThreadGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        armFaultCatcher([](const std::string& what) {
          std::fprintf(stderr, "PANIC: %s\n", what.c_str());
          std::fflush(stderr);
        });
        if (!IsBadReadPtr(nullptr, 1)) std::exit(4);
        TestWindow t;
        if (t.tk->create(t.spec()).failed()) std::exit(5);
        bool probed = false;
        t.tk->post([&] { probed = IsBadReadPtr(nullptr, 1) != 0; });
        pump();
        if (!probed) std::exit(6);
        std::fprintf(stderr, "went on\n");
        std::fflush(stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "went on");
}

// A text handed over by a second start: only tagged, not too long, from a window of a process
// of our own folder (here: this one), and delivered on the UI queue.
TEST(ToolkitWin, HandedTextsAreCheckedBeforeTheyAreDelivered) {
  TestWindow t;
  ASSERT_FALSE(t.tk->create(t.spec()).failed());
  std::vector<std::string> got;
  t.tk->onHanded([&](const std::string& text) { got.push_back(text); });
  HWND sender = CreateWindowExW(0, L"Static", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(sender, nullptr);
  auto hand = [&](HWND from, ULONG_PTR tag, const std::string& text) {
    COPYDATASTRUCT cds{tag, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    return SendMessageW(t.main(), WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                        reinterpret_cast<LPARAM>(&cds));
  };
  struct Case {
    const char* what;
    HWND from;
    ULONG_PTR tag;
    std::string text;
    bool taken;
  };
  const Case cases[] = {
      {"a link", sender, kHandedTag, "cs16://127.0.0.1:27015", true},
      {"nothing: only the window comes up", sender, kHandedTag, "", true},
      {"another tag", sender, 1, "cs16://127.0.0.1:27015", false},
      {"no sender", nullptr, kHandedTag, "cs16://127.0.0.1:27015", false},
      {"too long", sender, kHandedTag, "cs16://" + std::string(kHandedMax, '1'), false},
      {"as long as may be", sender, kHandedTag, std::string(kHandedMax, 'x'), true},
  };
  std::vector<std::string> want;
  for (const Case& c : cases) {
    EXPECT_EQ(hand(c.from, c.tag, c.text), c.taken ? TRUE : FALSE) << c.what;
    if (c.taken) want.push_back(c.text);
  }
  EXPECT_TRUE(got.empty()) << "delivered inside the sender's call";
  pump();
  EXPECT_EQ(got, want);
  DestroyWindow(sender);
}

// Wine swallows a structured exception inside a window procedure; the catcher reports it and
// ends the process with 2. Run in a child process (a death test).
volatile int* volatile gNowhere = nullptr;

TEST(ToolkitWinFault, NullWritesInsideWindowProceduresAreReportedAndExitWithTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Where the write happens: an input handler (a message sent to the widget), a painter (a paint
  // the system asks for) and the layout (a resize).
  enum class Where { input, paint, layout };
  for (Where where : {Where::input, Where::paint, Where::layout}) {
    SCOPED_TRACE(static_cast<int>(where));
    EXPECT_EXIT(
        {
          armFaultCatcher([](const std::string& what) {
            std::fprintf(stderr, "PANIC: %s\n", what.c_str());
            std::fflush(stderr);
          });
          TestWindow t;
          WindowSpec s = t.spec();
          auto fault = [] { *gNowhere = 1; };
          if (where == Where::input) s.widgets[1].input = [&](const Event&) { fault(); };
          if (t.tk->create(std::move(s)).failed()) std::exit(5);
          t.tk->show();
          UpdateWindow(t.main());
          if (where == Where::input) {
            SendMessageW(t.child(kPainted), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
          } else if (where == Where::paint) {
            t.beforePaint = fault;
            RedrawWindow(t.main(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
            UpdateWindow(t.child(kPainted));
          } else {
            t.inLayout = fault;
            SetWindowPos(t.main(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
          }
          pump();
          std::exit(6);  // carried on: the catcher did not see it
        },
        ::testing::ExitedWithCode(2), "PANIC: .*0xC0000005 .*0x");
  }
  // C++ exceptions and other threads' faults are not the catcher's business.
  armFaultCatcher([](const std::string&) { std::exit(7); });
  try {
    throw std::runtime_error("handled");
  } catch (const std::exception&) {
  }
  armFaultCatcher(nullptr);
}

// The first dialog box (#32770) of a thread, waiting for it to appear.
HWND waitForDialog(DWORD thread) {
  for (int i = 0; i < 1000; ++i) {
    HWND found = nullptr;
    EnumThreadWindows(
        thread,
        [](HWND h, LPARAM lp) {
          if (className(h) == "#32770" && IsWindowVisible(h)) {
            *reinterpret_cast<HWND*>(lp) = h;
            return FALSE;
          }
          return TRUE;
        },
        LPARAM(&found));
    if (found) return found;
    Sleep(20);
  }
  return nullptr;
}

std::string titleOf(HWND h) {
  wchar_t b[256] = {};
  GetWindowTextW(h, b, 256);
  return narrow(b);
}

TEST(ToolkitWinShell, MessageBoxAndFolderPicker) {
  DWORD ui = GetCurrentThreadId();
  std::string title, text;
  std::thread answer([&] {
    HWND box = waitForDialog(ui);
    if (!box) return;
    title = titleOf(box);
    wchar_t b[256] = {};
    GetDlgItemTextW(box, 0xFFFF, b, 256);  // the message box's text
    text = narrow(b);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  messageBox("Ошибка интерфейса: проверка", "ЗЕНТАР", MB_OK | MB_ICONERROR);
  answer.join();
  EXPECT_EQ(title, "ЗЕНТАР");
  EXPECT_EQ(text, "Ошибка интерфейса: проверка");

  // The folder picker: a folder typed into it and confirmed comes back; cancelling gives nothing.
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::wstring folder =
      std::wstring(tmp) + L"zentar-папка-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    std::string dialogTitle;
    std::thread pick([&] {
      HWND dlg = waitForDialog(ui);
      if (!dlg) return;
      dialogTitle = titleOf(dlg);
      if (confirm) {
        HWND edit = nullptr;
        EnumChildWindows(
            dlg,
            [](HWND h, LPARAM lp) {
              if (className(h) == "Edit" && IsWindowVisible(h)) {
                *reinterpret_cast<HWND*>(lp) = h;
                return FALSE;
              }
              return TRUE;
            },
            LPARAM(&edit));
        if (edit) SendMessageW(edit, WM_SETTEXT, 0, LPARAM(folder.c_str()));
      }
      PostMessageW(dlg, WM_COMMAND, confirm ? IDOK : IDCANCEL, 0);
    });
    std::optional<std::string> got = chooseFolder(nullptr, "Выберите папку CS 1.6");
    pick.join();
    EXPECT_EQ(dialogTitle, "Выберите папку CS 1.6");
    if (confirm) {
      EXPECT_EQ(got, std::optional<std::string>(narrow(folder)));
    } else {
      EXPECT_EQ(got, std::nullopt);
    }
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
}  // namespace zentar::tk
