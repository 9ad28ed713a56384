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

}  // namespace zentar
