// Child processes: the game, and console commands such as `reg`.
//
// A program given with a folder in its name is started from that path. A bare name ("reg",
// "cmd") is one of the system's console helpers: on Windows it is the program of that name in
// the system folder (GetSystemDirectoryW, ".exe" added), never one that lies in the launcher's
// folder or the current folder, and it runs without a console window (no console flashes up,
// and none of ours is shared, so it writes in the OEM code page: see consoleText). Elsewhere a
// bare name is looked up in PATH. Whatever runProcess and runCapture start is a console command
// and gets no window either; a program startProcess starts by its path (the game) is started
// as it is, with its own window.
// Windows gets one command line: the program and each argument quoted by winCommandLine, which
// the started program's CommandLineToArgvW or C runtime turns back into the same list.
// Children start with the system's default error mode, not the launcher's (see
// quietCriticalErrors in sys.h).
// Errors carry the system's own text; every call may be made from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zentar {

// A started child process. Move-only. Whoever holds it waits for it once.
class Process {
 public:
  Process() = default;
  explicit Process(std::intptr_t handle, long id) : handle_(handle), id_(id) {}
  Process(Process&& o) noexcept : handle_(o.handle_), id_(o.id_) { o.handle_ = 0; }
  Process& operator=(Process&& o) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // The system's process id.
  long id() const { return id_; }
  // Blocks until the process has ended; its exit status (on Linux 128 + the signal when a
  // signal ended it).
  Result<int> wait();

 private:
  std::intptr_t handle_ = 0;  // Windows: the process HANDLE; Linux: the pid
  long id_ = 0;
};

// Starts `program` with `args` in the folder `dir` (empty: this process's folder) and returns
// at once. The child gets no standard streams of ours on Windows (the game is a window program).
// On Windows a program given by its path that must run elevated (marked "Run as administrator"
// in its properties, or asking for it in its manifest) is refused by CreateProcessW; it is then
// started through the shell, which asks the user (startOrElevate).
Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir = {});

// The window that owns the shell's elevation prompt when startProcess has to ask for one (the
// launcher's main window, from the moment it exists; null: none). The start runs on a worker
// thread, and a prompt without an owner may open behind the launcher. Any thread.
void setPromptOwner(void* window);

// The system's error codes that starting a program acts on (Windows' values; the Linux start
// never gives them).
inline constexpr unsigned long kErrElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED
inline constexpr unsigned long kErrCancelled = 1223;         // ERROR_CANCELLED

// One way of starting a program, and what came of it: the process, or the error with the
// system's code (0 when there is none).
struct StartAttempt {
  Result<Process> started = Error::of("");
  unsigned long code = 0;
};
using Starter = std::function<StartAttempt(
    const std::string& program, const std::vector<std::string>& args, const std::string& dir)>;

// startProcess's rule for a window program, with its two ways given: `direct` first; when that
// fails because the program must run elevated, `shell` (which asks the user) with the same
// program, arguments and folder. The user refusing is "<program>: " followed by
// kElevationRefused; any other failure is the failed way's error unchanged.
Result<Process> startOrElevate(const std::string& program, const std::vector<std::string>& args,
                               const std::string& dir, const Starter& direct, const Starter& shell);
extern const char* const kElevationRefused;

// Runs a console command to its end and gives its exit status. Its standard streams go to the
// null device: nobody reads what it prints.
Result<int> runProcess(const std::string& program, const std::vector<std::string>& args);

// What a console command printed on its standard output, and how it ended.
struct Captured {
  int status = 0;
  std::string out;
};
// Runs a console command to its end, capturing its standard output (standard input and error
// are the null device).
Result<Captured> runCapture(const std::string& program, const std::vector<std::string>& args);

// What a console helper (`reg`) wrote to a pipe, as UTF-8. On Windows it writes in its console's
// code page, and a helper started without a window gets a console of its own in the OEM code
// page (866 on Russian Windows, 437 on English, 65001 where the system-wide UTF-8 option is on),
// so the bytes are read in that code page; bytes it lacks become U+FFFD. Elsewhere the bytes
// are UTF-8 already and stay as they are.
std::string consoleText(std::string_view bytes);

// The full path of a console helper named bare ("cmd"): the system folder's own on Windows, the
// name as it is elsewhere (or when Windows cannot tell its folder). For a command line that
// starts a helper by itself, as `start` does, which would look in its working folder first.
std::string systemHelperPath(const std::string& program);

// One argument quoted the standard Windows way: an argument that is empty or contains a space,
// a tab or a double quote is enclosed in double quotes; a double quote inside is escaped with
// a backslash, and so are the backslashes right before it or before the closing quote. Other
// backslashes stay as they are.
std::string quoteWinArg(std::string_view arg);
// The Windows command line: the program path and then each argument, quoted and separated by
// single spaces.
std::string winCommandLine(std::string_view program, const std::vector<std::string>& args);

// The text that names a failed exit status in errors ("код завершения 1").
std::string exitStatusText(int status);

}  // namespace zentar
