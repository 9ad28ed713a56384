// The one pair of UTF-8 <-> UTF-16 converters, used only at Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace zentar {

std::wstring widen(std::string_view s);
// widen into a buffer the caller keeps: no allocation once it has grown to the longest text.
void widenInto(std::string_view s, std::wstring& out);
std::string narrow(std::wstring_view s);

}  // namespace zentar
