// wintree: reads the launcher's window from outside the process, for the window tests and the
// demo. Lists the top-level window with the given title and all its child windows, one JSON
// object per line (UTF-8): name (from the control identifier, app/window_tree.h), class, text,
// rectangle in the main window's client coordinates and on the screen, visibility. It can also
// set an editor's text (typing Cyrillic through X drops characters) and report the client area.
//
//   wintree [--title T] [--wait S] [--set NAME=TEXT]... [--client] [--list]
//   wintree --idle
//     --title   the window's title (default the launcher's, "ЗЕНТАР — CS 1.6")
//     --wait    wait up to S seconds for the window to be shown (default 0: look once)
//     --set     WM_SETTEXT to the child whose control identifier is widgetId(NAME)
//     --client  one line: the client area's screen rectangle and the window's DPI
//     --list    the main window and every child (the default when nothing else is asked)
//     --idle    do nothing until ended: a Wine process kept alive beside the tests, so Wine's
//               own desktop process stays up between their programs (scripts/window-env.sh)
// Exit status: 0 done, 1 no such window (or child), 2 bad arguments.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <utility>
#include <vector>

#include "app/window_tree.h"

namespace {

std::string utf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

std::wstring wide(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          wsprintfA(buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string jsonRect(const RECT& r) {
  return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) + "]";
}

void out(const std::string& line) {
  std::string s = line + "\n";
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &done,
            nullptr);
}

void err(const std::string& line) {
  std::string s = "wintree: " + line + "\n";
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), s.data(), static_cast<DWORD>(s.size()), &done, nullptr);
}

// A window's text through WM_GETTEXT (answered by its own thread, so editors report what they
// hold); nothing when that thread does not answer within 5 s.
bool windowText(HWND h, std::string& text) {
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return false;
  std::wstring buf(len + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()),
                           SMTO_ABORTIFHUNG, 5000, &got))
    return false;
  buf.resize(got);
  text = utf8(buf);
  return true;
}

std::string className(HWND h) {
  wchar_t buf[256];
  int n = GetClassNameW(h, buf, 256);
  return utf8(std::wstring(buf, n > 0 ? n : 0));
}

std::string widgetName(int id) {
  const auto& names = zentar::widgetNames();
  int i = id - zentar::kFirstWidgetId;
  if (i >= 0 && i < static_cast<int>(names.size())) return names[static_cast<std::size_t>(i)];
  return {};
}

struct Find {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK findTop(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Find*>(lp);
  if (!IsWindowVisible(h)) return TRUE;
  wchar_t buf[512];
  int n = GetWindowTextW(h, buf, 512);
  if (std::wstring(buf, n > 0 ? n : 0) != f->title) return TRUE;
  f->found = h;
  return FALSE;
}

HWND findWindow(const std::wstring& title, double waitSeconds) {
  DWORD until = GetTickCount() + static_cast<DWORD>(waitSeconds * 1000);
  for (;;) {
    Find f{title};
    EnumWindows(findTop, reinterpret_cast<LPARAM>(&f));
    if (f.found) return f.found;
    if (static_cast<LONG>(until - GetTickCount()) <= 0) return nullptr;
    Sleep(50);
  }
}

// The client area's top-left corner on the screen.
POINT clientOrigin(HWND main) {
  POINT p{0, 0};
  ClientToScreen(main, &p);
  return p;
}

struct Lister {
  HWND main;
  POINT origin;
};

BOOL CALLBACK listChild(HWND h, LPARAM lp) {
  auto* l = reinterpret_cast<Lister*>(lp);
  RECT screen{};
  GetWindowRect(h, &screen);
  RECT rel = screen;
  OffsetRect(&rel, -l->origin.x, -l->origin.y);
  int id = GetDlgCtrlID(h);
  HWND parent = GetAncestor(h, GA_PARENT);
  int parentId = parent == l->main ? 0 : GetDlgCtrlID(parent);
  std::string text;
  bool answered = windowText(h, text);
  out("{\"name\":" + jsonText(widgetName(id)) + ",\"id\":" + std::to_string(id) +
      ",\"parent\":" + jsonText(parentId ? widgetName(parentId) : "mainWindow") + ",\"class\":" +
      jsonText(className(h)) + ",\"text\":" + (answered ? jsonText(text) : std::string("null")) +
      ",\"rect\":" + jsonRect(rel) + ",\"screen\":" + jsonRect(screen) +
      ",\"visible\":" + (IsWindowVisible(h) ? "true" : "false") + "}");
  return TRUE;
}

// The windows the main one owns (the server card): listed by their class, as "owned:" + class.
BOOL CALLBACK listOwned(HWND h, LPARAM lp) {
  auto* l = reinterpret_cast<Lister*>(lp);
  if (GetWindow(h, GW_OWNER) != l->main) return TRUE;
  RECT screen{};
  GetWindowRect(h, &screen);
  RECT rel = screen;
  OffsetRect(&rel, -l->origin.x, -l->origin.y);
  std::string text;
  bool answered = windowText(h, text);
  out("{\"name\":" + jsonText("owned:" + className(h)) + ",\"id\":0,\"parent\":\"mainWindow\"" +
      ",\"class\":" + jsonText(className(h)) +
      ",\"text\":" + (answered ? jsonText(text) : std::string("null")) +
      ",\"rect\":" + jsonRect(rel) + ",\"screen\":" + jsonRect(screen) +
      ",\"visible\":" + (IsWindowVisible(h) ? "true" : "false") + "}");
  return TRUE;
}

void printClient(HWND main) {
  RECT c{};
  GetClientRect(main, &c);
  POINT o = clientOrigin(main);
  OffsetRect(&c, o.x, o.y);
  out("{\"name\":\"mainWindow\",\"class\":" + jsonText(className(main)) +
      ",\"client\":" + jsonRect(c) + ",\"dpi\":" + std::to_string(GetDpiForWindow(main)) +
      ",\"visible\":" + (IsWindowVisible(main) ? "true" : "false") + "}");
}

struct ById {
  int id;
  HWND found = nullptr;
};

BOOL CALLBACK findChild(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<ById*>(lp);
  if (GetDlgCtrlID(h) != f->id) return TRUE;
  f->found = h;
  return FALSE;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring title = wide("ЗЕНТАР — CS 1.6");
  double wait = 0;
  bool list = false, client = false, focusInfo = false;
  std::vector<std::pair<std::string, std::string>> sets;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    bool more = i + 1 < argc;
    if (a == L"--title" && more) {
      title = argv[++i];
    } else if (a == L"--wait" && more) {
      wait = _wtof(argv[++i]);
    } else if (a == L"--set" && more) {
      std::string kv = utf8(argv[++i]);
      auto eq = kv.find('=');
      if (eq == std::string::npos) {
        err("--set needs NAME=TEXT");
        return 2;
      }
      sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (a == L"--focus") {
      focusInfo = true;
    } else if (a == L"--client") {
      client = true;
    } else if (a == L"--list") {
      list = true;
    } else if (a == L"--idle") {
      Sleep(INFINITE);
    } else {
      err("unknown argument " + utf8(a));
      return 2;
    }
  }
  if (!client && !focusInfo && sets.empty()) list = true;

  HWND main = findWindow(title, wait);
  if (!main) {
    err("no window titled " + utf8(title));
    return 1;
  }
  for (const auto& [name, text] : sets) {
    ById f{zentar::widgetId(name)};
    if (f.id) EnumChildWindows(main, findChild, reinterpret_cast<LPARAM>(&f));
    std::wstring w = wide(text);
    DWORD_PTR r = 0;
    if (!f.found ||
        !SendMessageTimeoutW(f.found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()),
                             SMTO_ABORTIFHUNG, 5000, &r)) {
      err("cannot set the text of " + name);
      return 1;
    }
  }
  if (focusInfo) {
    // Where the launcher's input goes: its thread's active, focused and capturing windows, and
    // the system's foreground window.
    GUITHREADINFO gi{};
    gi.cbSize = sizeof(gi);
    GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &gi);
    auto describe = [&](HWND h) {
      if (!h) return std::string("null");
      std::string text;
      (void)windowText(h, text);
      return "{\"class\":" + jsonText(className(h)) + ",\"id\":" + std::to_string(GetDlgCtrlID(h)) +
             ",\"main\":" + (h == main ? "true" : "false") + ",\"text\":" + jsonText(text) + "}";
    };
    out("{\"active\":" + describe(gi.hwndActive) + ",\"focus\":" + describe(gi.hwndFocus) +
        ",\"capture\":" + describe(gi.hwndCapture) + ",\"menuOwner\":" +
        describe(gi.hwndMenuOwner) + ",\"flags\":" + std::to_string(gi.flags) +
        ",\"foreground\":" + describe(GetForegroundWindow()) + "}");
  }
  if (client || list) printClient(main);
  if (list) {
    Lister l{main, clientOrigin(main)};
    EnumChildWindows(main, listChild, reinterpret_cast<LPARAM>(&l));
    EnumWindows(listOwned, reinterpret_cast<LPARAM>(&l));
  }
  return 0;
}
