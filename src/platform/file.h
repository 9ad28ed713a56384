// Files and folders, with UTF-8 paths on every target.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/winpath.h"

namespace zentar {

// The platform's path separator ('\\' on Windows, where '/' is accepted too; '/' elsewhere).
extern const char kPathSep;

// The platform's own path form (Windows on the product, POSIX on the native Linux build), and
// the path lexics of core/winpath.h in that form.
PathStyle nativeStyle();
std::string joinPath(std::string_view dir, std::string_view name);
std::string dirName(std::string_view path);
std::string cleanPath(std::string_view path);
std::string joinClean(std::string_view a, std::string_view b);

// A UTF-8 path as std::filesystem takes it, and back. Only through u8string: a plain string
// would go through the ANSI code page on Windows. Neither throws: text that is not UTF-8 gives
// the empty path (which names nothing), a name that is not well-formed UTF-16 comes back with
// U+FFFD in place of what cannot be converted.
std::filesystem::path fsPath(const std::string& path);
std::string pathText(const std::filesystem::path& path);

// Reads a whole file.
Result<std::string> readFile(const std::string& path);

// Replaces a file's content as one step: the bytes go to a temporary file in the same folder,
// are flushed to disk, and the temporary file then replaces the old one. A failure at any
// point leaves the old file as it was. A new file gets permission bits 0644. The temporary
// file's name (path + ".tmp" + process id + "-" + a count) is created exclusively, and a name
// that is taken (left by a killed process with the same id) is passed over for the next one.
Error writeFileAtomic(const std::string& path, std::string_view data);

// Removes the temporary files that writeFileAtomic left beside `path` when its process was
// killed mid-save. Called once at start, before this process writes `path`.
void removeStaleTemps(const std::string& path);
// Whether a folder entry's name is one of writeFileAtomic's temporary names for `path`.
bool isAtomicTempOf(std::string_view name, std::string_view path);

// Creates a folder (permission bits 0755); an existing folder is not an error.
Error makeDir(const std::string& path);

// Creates a folder and every missing folder above it, each with permission bits 0755.
// Failures are not reported: the write that needs the folder reports them.
void makeDirs(const std::string& path);

// The path exists and is a folder / exists and is not a folder. A status query that fails
// counts as "does not exist".
bool isDir(const std::string& path);
bool fileExists(const std::string& path);

// The path made absolute against the current folder (lexically; unchanged when that fails).
std::string absolutePath(const std::string& path);

// Removes a file; false when it cannot.
bool removeFile(const std::string& path);

// A file opened for appending (created with 0644 when missing). Each write is one system call.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  static std::unique_ptr<AppendFile> open(const std::string& path);
  virtual bool write(std::string_view data) = 0;
};

}  // namespace zentar
