// The UTF-8 <-> UTF-16 converters on MultiByteToWideChar and WideCharToMultiByte (invalid
// input becomes U+FFFD, as those calls do).
#include "platform/utf16_win.h"

#include <windows.h>

namespace zentar {

// Both directions run the Win32 converter twice: once without an output buffer to learn the
// length, then to fill a string of that size.
std::wstring widen(std::string_view s) {
  std::wstring out;
  widenInto(s, out);
  return out;
}

void widenInto(std::string_view s, std::wstring& out) {
  // A zero length makes the call fail, so empty text skips it.
  int n = s.empty() ? 0
                    : MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  // Resizing to 0 also drops text left from an earlier call.
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
}

std::string narrow(std::wstring_view s) {
  if (s.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr,
                              nullptr);
  // n counts bytes: one UTF-16 unit such as U+00E9 gives 2.
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace zentar
