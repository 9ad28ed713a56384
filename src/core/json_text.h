// JSON string literals, written byte for byte the same way wherever the launcher emits JSON.
#pragma once

#include <string>
#include <string_view>

namespace zentar {

// Appends s as a quoted JSON string. Escapes: \" \\ \b \f \n \r \t; other control characters
// below 0x20 as \u00xx (lower-case hex); < > & as \u003c \u003e \u0026; U+2028 and U+2029 as
// \u2028 and \u2029; each byte that is not part of valid UTF-8 as \ufffd. Everything else,
// DEL and non-ASCII text included, is written as plain UTF-8.
void appendJsonString(std::string& out, std::string_view s);

// The quoted JSON string for s, escaped as appendJsonString does.
std::string jsonString(std::string_view s);

}  // namespace zentar
