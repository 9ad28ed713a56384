#include "ui/component.h"

namespace zentar {

std::string listLines(const std::vector<std::string>& rows, int selected) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += '\n';
    if (static_cast<int>(i) == selected) out += "> ";
    out += rows[i];
  }
  return out;
}

}  // namespace zentar
