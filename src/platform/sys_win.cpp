// The program's place in the system on Win32. Implements: exePath (GetModuleFileNameW, long
// paths too), getEnv and setEnv (the wide environment), userCacheDir (%LocalAppData%), tempDir
// (GetTempPathW), programArgs (from the wide command line), useUtf8Console (code page 65001),
// wheelScrollLines (SPI_GETWHEELSCROLLLINES) and localNow.
#include <windows.h>
#include <shellapi.h>

#include <vector>

#include "platform/sys.h"
#include "platform/utf16_win.h"

namespace zentar {

std::optional<std::string> exePath() {
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    if (buf.size() >= 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
}

std::optional<std::string> getEnv(const std::string& name) {
  std::wstring w = widen(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(w.c_str(), v.data(), n);
  v.resize(n);
  return narrow(v);
}

void setEnv(const std::string& name, const std::optional<std::string>& value) {
  SetEnvironmentVariableW(widen(name).c_str(), value ? widen(*value).c_str() : nullptr);
}

std::optional<std::string> userCacheDir() {
  auto v = getEnv("LocalAppData");
  if (!v || v->empty()) return std::nullopt;
  return v;
}

std::string tempDir() {
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0) return ".";
  std::wstring w(buf, n);
  while (w.size() > 3 && (w.back() == L'\\' || w.back() == L'/')) w.pop_back();
  return narrow(w);
}

std::vector<std::string> programArgs(int argc, char** argv) {
  int n = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wargv) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(narrow(wargv[i]));
  LocalFree(wargv);
  return out;
}

void useUtf8Console() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

LocalTime localNow() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

static_assert(kWheelPageScroll == WHEEL_PAGESCROLL);

unsigned wheelScrollLines() {
  // The Mouse control panel's "lines to scroll"; WHEEL_PAGESCROLL for "one screen at a time".
  UINT lines = 3;
  if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) return 3;
  return lines;
}

}  // namespace zentar
