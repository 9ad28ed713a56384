// The program's place in the system on Win32. Implements: exePath (GetModuleFileNameW, long
// paths too), getEnv and setEnv (the wide environment), userCacheDir (%LocalAppData%), tempDir
// (GetTempPathW), programArgs (from the wide command line), useUtf8Console (code page 65001),
// wheelScrollLines (SPI_GETWHEELSCROLLLINES), localNow, quietCriticalErrors (SetErrorMode),
// fixedDrive (GetDriveTypeW), folderWritable (a delete-on-close file) and fontsDir
// (SHGetKnownFolderPath).
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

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

void quietCriticalErrors() {
  // The process-wide mode, not SetThreadErrorMode: the drive search and the file queries run on
  // background threads, and the mode set here is theirs too. The bits already set stay.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

bool fixedDrive(const std::string& drive) {
  std::wstring root = widen(drive);
  if (root.empty()) return false;
  if (root.back() != L'\\' && root.back() != L'/') root += L'\\';  // the call wants the root
  return GetDriveTypeW(root.c_str()) == DRIVE_FIXED;
}

bool folderWritable(const std::string& folder) {
  std::wstring name = widen(folder.empty() ? std::string(".") : folder);
  if (name.back() != L'\\' && name.back() != L'/') name += L'\\';
  name += L".zentar-write-test-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
  // Deleted by the system when the handle closes, so nothing is left even if we are killed.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::optional<std::string> fontsDir() {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &path);
  std::optional<std::string> out;
  if (SUCCEEDED(hr) && path && *path) out = narrow(path);
  CoTaskMemFree(path);  // freed whether the call succeeded or not
  return out;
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
