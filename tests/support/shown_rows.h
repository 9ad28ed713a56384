// The window's lists as a screen reader hears them, taken through the window's own snapshot:
// tests of the features check what the player is shown, not how it is kept.
#pragma once

#include <string>
#include <vector>

namespace zentar::testing {

// The friends list's rows, one line each ("✓ nick — server", "  nick — не в сети", "nick").
std::vector<std::string> friendLines();
// The mods list's rows, one line each (the name, with "  [установлен]" when installed).
std::vector<std::string> packLines();

}  // namespace zentar::testing
