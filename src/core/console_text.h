// Text from outside (the web service, a link, the profile) made safe to print on a console.
#pragma once

#include <string>
#include <string_view>

namespace zentar {

// s with every control character replaced by U+FFFD: C0 controls, DEL and the C1 controls
// U+0080 to U+009F, which a terminal takes as commands (colours, the window title, cursor
// moves), and bytes that are not valid UTF-8. With `multiLine`, line feeds and tabs stay.
std::string consoleSafe(std::string_view s, bool multiLine = false);

}  // namespace zentar
