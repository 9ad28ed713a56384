// The OEM code page through WideCharToMultiByte with a round trip (exact for every code page,
// UTF-8 included), and short forms from GetShortPathNameW.
#include <windows.h>

#include "platform/cmd_script.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

// The text in the OEM code page, or nothing when a character does not survive the round trip
// (a best-fit or default character would name another file).
bool toOem(const std::wstring& w, std::string& out) {
  out.clear();
  if (w.empty()) return true;
  const UINT cp = GetOEMCP();
  int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return false;
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  int m = MultiByteToWideChar(cp, 0, out.data(), n, nullptr, 0);
  std::wstring back(static_cast<std::size_t>(m > 0 ? m : 0), L'\0');
  if (m > 0) MultiByteToWideChar(cp, 0, out.data(), n, back.data(), m);
  return back == w;
}

bool fits(const std::wstring& w) {
  std::string ignored;
  return toOem(w, ignored);
}

std::wstring shortForm(const std::wstring& path) {
  DWORD n = GetShortPathNameW(path.c_str(), nullptr, 0);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = GetShortPathNameW(path.c_str(), out.data(), n);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  return out;
}

}  // namespace

Result<std::string> cmdScriptBytes(std::string_view utf8) {
  std::string out;
  if (!toOem(widen(utf8), out)) {
    return Error::of("в кодовой странице консоли (" + std::to_string(GetOEMCP()) +
                     ") нет символов этого текста");
  }
  return out;
}

std::string cmdScriptPath(const std::string& path) {
  std::wstring w = widen(path);
  if (fits(w)) return path;
  // The folder shortened keeps the file's own name, so a move onto it replaces that name
  // rather than creating the file under its short alias.
  std::size_t cut = w.find_last_of(L"\\/");
  if (cut != std::wstring::npos) {
    std::wstring name = w.substr(cut + 1);
    std::wstring dir = shortForm(w.substr(0, cut));
    if (fits(name) && fits(dir)) return narrow(dir + L"\\" + name);
  }
  std::wstring all = shortForm(w);
  return fits(all) ? narrow(all) : path;
}

}  // namespace zentar
