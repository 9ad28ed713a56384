// The portable part of the file helpers: the native path form and the std::filesystem queries.
#include "platform/file.h"

#include <exception>
#include <system_error>

#include "core/unicode.h"

namespace zentar {

namespace fs = std::filesystem;

PathStyle nativeStyle() { return kPathSep == '\\' ? PathStyle::windows : PathStyle::posix; }

std::string joinPath(std::string_view dir, std::string_view name) {
  return joinPath(dir, name, nativeStyle());
}

std::string dirName(std::string_view path) { return dirName(path, nativeStyle()); }

std::string cleanPath(std::string_view path) { return cleanPath(path, nativeStyle()); }

std::string joinClean(std::string_view a, std::string_view b) {
  return joinClean(a, b, nativeStyle());
}

fs::path fsPath(const std::string& path) {
  // On Windows std::filesystem converts to UTF-16 and throws on bytes that are not UTF-8. Such
  // text names no file we could have been given: it becomes the empty path, which every query
  // and open refuses as an ordinary error.
  if (!validUtf8(path)) return {};
  return fs::path(std::u8string(path.begin(), path.end()));
}

namespace {

// A path's own text as UTF-8: a Windows name is UTF-16 that need not be well formed (a lone
// surrogate), which u8string() would throw on; here such a unit becomes U+FFFD. POSIX names are
// bytes already.
template <class Native>
std::string nativeText(const Native& s) {
  if constexpr (sizeof(typename Native::value_type) == 2) {
    return utf16ToUtf8(std::u16string(s.begin(), s.end()));
  } else {
    return std::string(s.begin(), s.end());
  }
}

}  // namespace

std::string pathText(const fs::path& path) { return nativeText(path.native()); }

void makeDirs(const std::string& path) {
  if (path.empty() || isDir(path)) return;
  const std::string parent = dirName(path);
  if (parent != path && parent != ".") makeDirs(parent);
  (void)makeDir(path);  // reported by the write that needs the folder
}

bool fileExists(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(fsPath(path), ec);
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(fsPath(path), ec);
  return ec ? path : pathText(abs);
}

unsigned long retryTransient(const std::function<unsigned long()>& attempt,
                             const std::function<bool(unsigned long)>& transient,
                             const std::function<void(std::chrono::milliseconds)>& pause) {
  unsigned long code = attempt();
  for (int tries = 1; code != 0 && transient(code) && tries < kReplaceAttempts; ++tries) {
    pause(kReplacePause);
    code = attempt();
  }
  return code;
}

unsigned long replaceBySteps(const ReplaceSteps& steps) {
  bool cleared = false;
  const unsigned long code = retryTransient(
      [&]() -> unsigned long {
        unsigned long c = steps.move();
        // Checked only after a refusal: a target that is not read-only costs nothing more.
        if (c == kErrAccessDenied && !cleared && steps.targetReadOnly() &&
            steps.markReadOnly(false)) {
          cleared = true;
          c = steps.move();
        }
        return c;
      },
      steps.transient, steps.pause);
  // The old file is still there: it keeps the mark the player gave it.
  if (code != 0 && cleared) (void)steps.markReadOnly(true);
  return code;
}

std::vector<std::string> folderNames(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(fsPath(dir), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A name that is not valid UTF-16 cannot become UTF-8; it is not one of ours anyway.
    try {
      out.push_back(pathText(it->path().filename()));
    } catch (const std::exception&) {
    }
  }
  return out;
}

bool isAtomicTempOf(std::string_view name, std::string_view path) {
  const std::size_t sep = path.find_last_of("/\\");
  const std::string_view base = sep == std::string_view::npos ? path : path.substr(sep + 1);
  const std::string prefix = std::string(base) + ".tmp";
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
