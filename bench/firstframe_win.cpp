// firstframe: starts window programs one after the other from one long-lived process and
// measures, for each start, the time from CreateProcess to its first painted frame (every check
// pixel of the client area on the screen has its expected colour), then optionally the time until
// a child window's text contains a given text (the launcher's first status refresh), the working
// set at that moment, and a full repaint of the window; then closes the window like a user
// (WM_CLOSE) and waits for the process. With FIRSTFRAME_HOLD set it stops after the memory
// figures until a line comes on standard input. Used by bench/window_bench.sh; one JSON object per
// measured start on standard output.
//
//   firstframe --runs N CASE...
//   CASE = "name|window title|x,y=RRGGBB;x,y=RRGGBB|ready text|working folder|command line"
#include <windows.h>
#include <shellapi.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

void out(const std::string& line) {
  std::string s = line + "\n";
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &done,
            nullptr);
}

std::vector<std::wstring> split(const std::wstring& s, wchar_t sep) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::wstring::npos ? std::wstring::npos : p - start));
    if (p == std::wstring::npos) return parts;
    start = p + 1;
  }
}

struct Check {
  int x = 0, y = 0;
  COLORREF colour = 0;
};

struct Case {
  std::string name;
  std::wstring title, ready, cwd, cmdline;
  std::vector<Check> checks;
};

bool parseCase(const std::wstring& arg, Case& c) {
  auto f = split(arg, L'|');
  if (f.size() != 6) return false;
  c.name = utf8(f[0]);
  c.title = f[1];
  for (const auto& chk : split(f[2], L';')) {
    Check k;
    unsigned rgb = 0;
    if (swscanf(chk.c_str(), L"%d,%d=%x", &k.x, &k.y, &rgb) != 3) return false;
    k.colour = RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
    c.checks.push_back(k);
  }
  c.ready = f[3];
  c.cwd = f[4];
  c.cmdline = f[5];
  return true;
}

double now() {
  static LARGE_INTEGER freq = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
}

struct Find {
  DWORD pid;
  const std::wstring* title;
  HWND found = nullptr;
};

BOOL CALLBACK findTop(HWND h, LPARAM lp) {
  auto* f = reinterpret_cast<Find*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid != f->pid || !IsWindowVisible(h)) return TRUE;
  wchar_t buf[512];
  int n = GetWindowTextW(h, buf, 512);
  if (std::wstring(buf, n > 0 ? n : 0) != *f->title) return TRUE;
  f->found = h;
  return FALSE;
}

struct TextSearch {
  const std::wstring* text;
  bool found = false;
};

BOOL CALLBACK findText(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<TextSearch*>(lp);
  wchar_t buf[4096];
  DWORD_PTR n = 0;
  if (SendMessageTimeoutW(h, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                          2000, &n) &&
      std::wstring(buf, n).find(*s->text) != std::wstring::npos) {
    s->found = true;
    return FALSE;
  }
  return TRUE;
}

// Every check pixel shows its colour on the screen.
bool painted(HWND hwnd, const std::vector<Check>& checks) {
  POINT o{0, 0};
  if (!ClientToScreen(hwnd, &o)) return false;
  HDC screen = GetDC(nullptr);
  bool all = true;
  for (const auto& k : checks) {
    if (GetPixel(screen, o.x + k.x, o.y + k.y) != k.colour) {
      all = false;
      break;
    }
  }
  ReleaseDC(nullptr, screen);
  return all;
}

struct Children {
  std::vector<HWND> painted;
};

BOOL CALLBACK paintedChild(HWND h, LPARAM lp) {
  wchar_t cls[64];
  int n = GetClassNameW(h, cls, 64);
  if (IsWindowVisible(h) && std::wstring(cls, n > 0 ? n : 0) == L"ZentarPainted")
    reinterpret_cast<Children*>(lp)->painted.push_back(h);
  return TRUE;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string num(double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// Where the working set of a process lies: every committed region walked with VirtualQueryEx,
// its pages asked whether they are resident (QueryWorkingSetEx), summed by kind: each module's
// image, mapped files, and private memory, the largest private allocations on their own (a
// painted widget's back buffer, a decoded picture, a thread's stack). KiB.
std::string memoryBreakdown(HANDLE proc) {
  std::map<std::string, std::size_t> byKind;
  std::map<std::uintptr_t, std::size_t> privateByBase;
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  const std::size_t page = si.dwPageSize;
  std::uintptr_t at = 0;
  MEMORY_BASIC_INFORMATION mbi;
  std::vector<PSAPI_WORKING_SET_EX_INFORMATION> q;
  bool committedOnly = false;
  while (VirtualQueryEx(proc, reinterpret_cast<void*>(at), &mbi, sizeof mbi) == sizeof mbi) {
    at = reinterpret_cast<std::uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    if (mbi.State != MEM_COMMIT) continue;
    std::size_t pages = mbi.RegionSize / page;
    q.assign(pages, {});
    for (std::size_t i = 0; i < pages; ++i) {
      q[i].VirtualAddress = static_cast<char*>(mbi.BaseAddress) + i * page;
    }
    // Wine answers QueryWorkingSetEx for its own process only: for another, the committed size
    // stands in (said so in the output).
    std::size_t resident = 0;
    if (QueryWorkingSetEx(proc, q.data(), static_cast<DWORD>(pages * sizeof q[0]))) {
      for (const auto& e : q) resident += e.VirtualAttributes.Valid ? page : 0;
    } else {
      resident = mbi.RegionSize;
      committedOnly = true;
    }
    if (resident == 0) continue;
    std::string kind;
    if (mbi.Type == MEM_IMAGE) {
      wchar_t name[MAX_PATH];
      DWORD n = GetMappedFileNameW(proc, mbi.AllocationBase, name, MAX_PATH);
      std::wstring w(name, n);
      kind = "image " + utf8(w.substr(w.find_last_of(L"\\/") + 1));
    } else if (mbi.Type == MEM_MAPPED) {
      kind = "mapped";
    } else {
      kind = "private";
      privateByBase[reinterpret_cast<std::uintptr_t>(mbi.AllocationBase)] += resident;
    }
    byKind[kind] += resident;
  }
  std::string s;
  for (const auto& [k, v] : byKind) {
    s += (s.empty() ? "" : ",") + std::string("\"") + k + "\":" + std::to_string(v / 1024);
  }
  std::vector<std::pair<std::size_t, std::uintptr_t>> big;
  for (const auto& [b, v] : privateByBase) big.push_back({v, b});
  std::sort(big.rbegin(), big.rend());
  std::string top;
  for (std::size_t i = 0; i < big.size() && i < 24; ++i) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s[\"%llx\",%zu]", top.empty() ? "" : ",",
             static_cast<unsigned long long>(big[i].second), big[i].first / 1024);
    top += buf;
  }
  return "{\"committedOnly\":" + std::string(committedOnly ? "true" : "false") + ",\"byKind\":{" +
         s + "},\"largestPrivate\":[" + top + "]}";
}

void measure(const Case& c, int run) {
  std::string line = "{\"case\":\"" + c.name + "\",\"run\":" + std::to_string(run);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring cmd = c.cmdline;
  double t0 = now();
  line += ",\"startMs\":" + num(t0);
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      c.cwd.empty() ? nullptr : c.cwd.c_str(), &si, &pi)) {
    out(line + ",\"error\":\"CreateProcess " + std::to_string(GetLastError()) + "\"}");
    return;
  }
  HWND hwnd = nullptr;
  double first = -1;
  while (now() - t0 < 30000) {
    if (!hwnd) {
      Find f{pi.dwProcessId, &c.title};
      EnumWindows(findTop, reinterpret_cast<LPARAM>(&f));
      hwnd = f.found;
    }
    if (hwnd && painted(hwnd, c.checks)) {
      first = now() - t0;
      break;
    }
    if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  line += ",\"pid\":" + std::to_string(pi.dwProcessId) + ",\"firstFrameMs\":" + num(first);
  if (first >= 0 && !c.ready.empty()) {
    double ready = -1;
    while (now() - t0 < 60000) {
      TextSearch s{&c.ready};
      EnumChildWindows(hwnd, findText, reinterpret_cast<LPARAM>(&s));
      if (s.found) {
        ready = now() - t0;
        break;
      }
      Sleep(20);
    }
    line += ",\"readyMs\":" + num(ready);
  }
  if (first >= 0) {
    PROCESS_MEMORY_COUNTERS mc{};
    mc.cb = sizeof mc;
    if (GetProcessMemoryInfo(pi.hProcess, &mc, sizeof mc)) {
      line += ",\"workingSetKiB\":" + std::to_string(mc.WorkingSetSize / 1024) +
              ",\"peakWorkingSetKiB\":" + std::to_string(mc.PeakWorkingSetSize / 1024);
    }
    line += ",\"memoryKiB\":" + memoryBreakdown(pi.hProcess);
    // With FIRSTFRAME_HOLD set, the caller looks at the process from outside at this moment
    // (under Wine: Linux's view of its mappings) and answers with a line on standard input.
    if (GetEnvironmentVariableW(L"FIRSTFRAME_HOLD", nullptr, 0) > 0) {
      out("{\"hold\":" + std::to_string(pi.dwProcessId) + ",\"case\":\"" + c.name + "\"}");
      char ch = 0;
      DWORD got = 0;
      while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &ch, 1, &got, nullptr) && got == 1 &&
             ch != '\n') {
      }
    }
    // A full repaint of the window and every child, waited for (RDW_UPDATENOW sends the paint
    // messages and returns when they have been handled), against a bare message round trip.
    std::vector<double> repaint, trip;
    for (int i = 0; i < 9; ++i) {
      double a = now();
      RedrawWindow(hwnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      repaint.push_back(now() - a);
      DWORD_PTR r = 0;
      a = now();
      SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &r);
      trip.push_back(now() - a);
    }
    line += ",\"repaintMs\":" + num(median(repaint)) + ",\"roundTripMs\":" + num(median(trip));
    // Each painted widget on its own: which of them the full repaint's time goes to.
    Children kids;
    EnumChildWindows(hwnd, paintedChild, reinterpret_cast<LPARAM>(&kids));
    std::string each;
    for (HWND k : kids.painted) {
      std::vector<double> t;
      for (int i = 0; i < 5; ++i) {
        double a = now();
        RedrawWindow(k, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        t.push_back(now() - a);
      }
      // Named by the first line of what it shows (its accessible text), quotes left out.
      wchar_t buf[64];
      DWORD_PTR got = 0;
      std::wstring label;
      if (SendMessageTimeoutW(k, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                              2000, &got))
        label.assign(buf, got);
      label = label.substr(0, std::min<std::size_t>(label.find(L'\n'), 24));
      label.erase(std::remove(label.begin(), label.end(), L'"'), label.end());
      each += (each.empty() ? "" : ",") + std::string("\"") + std::to_string(GetDlgCtrlID(k)) +
              " " + utf8(label) + "\":" + num(median(t));
    }
    line += ",\"widgetRepaintMs\":{" + each + "}";
    // A hover repaint of the server list (the painted child that shows the ready text): the
    // mouse moves from its first row to its second and back, each move sent and the paint it
    // asked for waited for.
    for (HWND k : kids.painted) {
      wchar_t buf[512];
      DWORD_PTR got = 0;
      if (!SendMessageTimeoutW(k, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                               2000, &got) ||
          c.ready.empty() || std::wstring(buf, got).find(c.ready) == std::wstring::npos) {
        continue;
      }
      HDC screen = GetDC(nullptr);
      const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
      if (screen) ReleaseDC(nullptr, screen);
      std::vector<double> t;
      for (int i = 0; i < 20; ++i) {
        int y = MulDiv(i % 2 ? 66 : 22, dpi, 96);
        double a = now();
        DWORD_PTR r = 0;
        SendMessageTimeoutW(k, WM_MOUSEMOVE, 0, MAKELPARAM(MulDiv(200, dpi, 96), y),
                            SMTO_ABORTIFHUNG, 2000, &r);
        RedrawWindow(k, nullptr, nullptr, RDW_UPDATENOW);
        t.push_back(now() - a);
      }
      line += ",\"hoverRepaintMs\":" + num(median(t));
      break;
    }
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
  DWORD code = 259;
  if (WaitForSingleObject(pi.hProcess, 15000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 99);
    WaitForSingleObject(pi.hProcess, 5000);
    line += ",\"killed\":true";
  }
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  out(line + ",\"exit\":" + std::to_string(code) + "}");
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int runs = 5;
  std::vector<Case> cases;
  for (int i = 1; i < argc; ++i) {
    std::wstring a = argv[i];
    if (a == L"--runs" && i + 1 < argc) {
      runs = _wtoi(argv[++i]);
    } else {
      Case c;
      if (!parseCase(a, c)) {
        out("{\"error\":\"bad case " + utf8(a) + "\"}");
        return 2;
      }
      cases.push_back(c);
    }
  }
  // Alternating the programs run by run, so drifts of the shared machine hit both alike.
  for (int r = 0; r < runs; ++r) {
    for (const auto& c : cases) measure(c, r);
  }
  return 0;
}
