#include "platform/file.h"

namespace zentar {

namespace {
bool isSep(char c) { return c == kPathSep || c == '/'; }
}  // namespace

std::string joinPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (!isSep(out.back())) out += kPathSep;
  out += name;
  return out;
}

std::string dirName(std::string_view path) {
  auto i = path.size();
  while (i > 0 && !isSep(path[i - 1])) --i;
  if (i == 0) return ".";
  std::string d(path.substr(0, i));
  // Keep a root ("/" or "C:\") whole; drop the separator otherwise.
  if (d.size() > 1 && !(d.size() == 3 && d[1] == ':')) d.pop_back();
  return d;
}

bool isAtomicTempOf(std::string_view name, std::string_view path) {
  std::size_t i = path.size();
  while (i > 0 && !isSep(path[i - 1])) --i;
  const std::string prefix = std::string(path.substr(i)) + ".tmp";
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return false;
  // The rest is the process id, a hyphen and the count: digits on both sides.
  const std::string_view rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  auto digits = [](std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  return dash != std::string_view::npos && digits(rest.substr(0, dash)) &&
         digits(rest.substr(dash + 1));
}

}  // namespace zentar
