/*
 * Cleans, joins and splits paths purely as text. cleanPath does the main work: it takes off the
 * volume, resolves the remaining elements on a stack, and writes them back with the style's
 * separator. joinClean goes through it, while joinPath and dirName leave their text uncleaned.
 * Under the POSIX style a backslash is an ordinary character and no volume is looked for.
 */
#include "core/winpath.h"

#include <vector>

namespace zentar {

namespace {

bool isSep(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::size_t winVolumeLen(std::string_view p) {
  const auto sep = [](char c) { return isSep(c, PathStyle::windows); };
  if (p.size() >= 2 && isAsciiLetter(p[0]) && p[1] == ':') return 2;
  // "\\host\share": both names must be there; "\\host" alone is only a rooted path.
  if (p.size() < 5 || !sep(p[0]) || !sep(p[1]) || sep(p[2])) return 0;
  std::size_t i = 3;
  while (i < p.size() && !sep(p[i])) ++i;
  // The host name must be followed by exactly one separator and at least one character of a share
  // name.
  if (i + 1 >= p.size() || sep(p[i + 1])) return 0;
  ++i;
  while (i < p.size() && !sep(p[i])) ++i;
  return i;
}

std::string cleanPath(std::string_view path, PathStyle style) {
  const bool win = style == PathStyle::windows;
  const char sep = win ? '\\' : '/';
  const std::size_t volLen = win ? winVolumeLen(path) : 0;
  std::string vol(path.substr(0, volLen));
  for (char& c : vol) {
    if (c == '/') c = '\\';
  }
  std::string_view rest = path.substr(volLen);
  if (rest.empty()) return volLen > 2 ? vol : vol + ".";  // a share is its own root

  const bool rooted = isSep(rest[0], style);
  std::vector<std::string_view> elems;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSep(rest[i], style)) ++i;
    std::size_t start = i;
    while (i < rest.size() && !isSep(rest[i], style)) ++i;
    std::string_view e = rest.substr(start, i - start);
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      // Only a real element can be cancelled; a ".." already kept cannot. "a\..\..\b" pushes and
      // pops "a", keeps the second "..", and ends as "..\b".
      if (!elems.empty() && elems.back() != "..") {
        elems.pop_back();
      } else if (!rooted) {
        elems.push_back(e);
      }
      continue;
    }
    elems.push_back(e);
  }

  std::string out = vol;
  if (rooted) out += sep;
  // Dropping elements can bring a colon to the front: "a\..\c:x" would become "c:x", a path on
  // drive C, so it is written ".\c:x".
  if (win && vol.empty() && !rooted && !elems.empty() &&
      elems.front().find(':') != std::string_view::npos) {
    out += ".\\";
  }
  for (std::size_t k = 0; k < elems.size(); ++k) {
    if (k) out += sep;
    out += elems[k];
  }
  if (!rooted && elems.empty()) out += '.';
  return out;
}

std::string joinPath(std::string_view dir, std::string_view name, PathStyle style) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  if (!isSep(out.back(), style)) out += style == PathStyle::windows ? '\\' : '/';
  out += name;
  return out;
}

std::string dirName(std::string_view path, PathStyle style) {
  auto i = path.size();
  while (i > 0 && !isSep(path[i - 1], style)) --i;
  if (i == 0) return ".";
  std::string d(path.substr(0, i));
  // "C:\hl.exe" is cut to "C:\", which keeps its separator because "C:" alone means the drive's
  // current folder.
  if (d.size() > 1 && !(d.size() == 3 && d[1] == ':')) d.pop_back();
  return d;
}

std::string joinClean(std::string_view a, std::string_view b, PathStyle style) {
  if (a.empty()) return cleanPath(b, style);
  if (b.empty()) return cleanPath(a, style);
  std::string both(a);
  // A doubled separator does no harm here, as cleanPath collapses it.
  both += style == PathStyle::windows ? '\\' : '/';
  both += b;
  return cleanPath(both, style);
}

}  // namespace zentar
