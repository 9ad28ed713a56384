// The one pair of UTF-8 <-> UTF-16 converters, used only at Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace zentar {

std::wstring widen(std::string_view s);
std::string narrow(std::wstring_view s);

}  // namespace zentar
