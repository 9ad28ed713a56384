// Files and folders, with UTF-8 paths on every target.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// Moves `from` over `to` as one rename in the same volume, replacing a file that is there. A
// virus scanner, the search indexer or a synchronised folder's client may hold either file
// for a moment, which Windows answers with access denied or a sharing violation; those two are
// tried again for about two seconds (retryTransient) before the failure is returned. A target
// marked read-only is made writable and replaced (replaceBySteps). The reason tells a file
// another program has open ("файл занят другой программой") from other refusals.
// Errors: "не удалось заменить <to>: <reason>".
Error replaceFile(const std::string& from, const std::string& to);

// The retry rule of replaceFile and writeFileAtomic, with the attempt and the pause given:
// runs `attempt` (0 on success, else the system's error code) until it succeeds, fails with a
// code that `transient` (transientFileError for the real ones) does not name, or has run
// kReplaceAttempts times, calling `pause` between tries. Returns the last code.
inline constexpr int kReplaceAttempts = 20;
inline constexpr std::chrono::milliseconds kReplacePause{100};
unsigned long retryTransient(const std::function<unsigned long()>& attempt,
                             const std::function<bool(unsigned long)>& transient,
                             const std::function<void(std::chrono::milliseconds)>& pause);
// The steps of replacing one file, apart from the system calls, so that a test can answer as
// Windows does where the system under test answers otherwise (POSIX and Wine rename onto a
// read-only file; Windows refuses with access denied). Codes are Windows' (kErrAccessDenied).
struct ReplaceSteps {
  std::function<unsigned long()> move;        // the rename over the target: 0 or the system's code
  std::function<bool()> targetReadOnly;       // the target is a file marked read-only
  std::function<bool(bool on)> markReadOnly;  // sets (true) or clears the mark; false on failure
  std::function<bool(unsigned long)> transient;
  std::function<void(std::chrono::milliseconds)> pause;
};
inline constexpr unsigned long kErrAccessDenied = 5;
// Moves with the retry rule of retryTransient, except that a target marked read-only (players
// mark config.cfg and userconfig.cfg so; a copied game folder is read-only throughout) is not
// waited for: its mark is cleared and the move made at once, the player having chosen the
// install that replaces it. When the move still fails, the mark is put back. Returns the last
// code (0 on success).
unsigned long replaceBySteps(const ReplaceSteps& steps);

// Whether a system error code of a rename is one that passes when another program lets go of
// the file: ERROR_ACCESS_DENIED and ERROR_SHARING_VIOLATION on Windows; nothing elsewhere,
// where a file held open never stops a rename.
bool transientFileError(unsigned long code);

// Removes a file that the launcher left in the temporary folder, unless it may still be in
// use: only when it was last written at least `age` ago and (on Windows) no one has it open;
// there the check and the removal are one step (opened exclusively, deleted on close).
bool removeIfIdle(const std::string& path, std::chrono::seconds age);

// The names of the entries directly in a folder (files and folders, without "." and "..");
// empty when it cannot be read.
std::vector<std::string> folderNames(const std::string& dir);

// Removes the temporary files that writeFileAtomic left beside `path` when its process was
// killed mid-save. Called once at start, before this process writes `path`.
void removeStaleTemps(const std::string& path);
// Whether a folder entry's name is one of writeFileAtomic's temporary names for `path`.
bool isAtomicTempOf(std::string_view name, std::string_view path);

// Whether files can be created in the folder `dir`: a file of a name of its own is created there
// and removed again. Errors: "не удалось создать файл в папке <dir>: <reason>".
Error probeWritable(const std::string& dir);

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

// Whether a file can be replaced now, asked before an install writes anything. On Windows the
// file is opened for writing and deletion with no sharing at all, which fails while any other
// program has it open (a running game holds client.dll and its configuration); a file marked
// read-only counts as replaceable (its replacement clears the mark). On POSIX an open file
// never stops a replacement: the folder holding it must be writable.
enum class ReplaceCheck {
  ok,
  held,    // another program has the file open (Windows only)
  denied,  // the file or its folder may not be changed
};
ReplaceCheck canReplace(const std::string& path);

// Hides a folder from the player's file manager (the hidden attribute on Windows; elsewhere a
// name beginning with a dot does that already).
void hidePath(const std::string& path);

// A file opened for appending (created with 0644 when missing). Each write is one system call.
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  static std::unique_ptr<AppendFile> open(const std::string& path);
  virtual bool write(std::string_view data) = 0;
};

}  // namespace zentar
