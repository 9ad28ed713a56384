// Child processes: the game, and console commands such as `reg`.
//
// A program given with a folder in its name is started from that path; a bare name ("reg") is
// looked up the system's way (on Windows the system folders and PATH, elsewhere PATH).
// Windows gets one command line: the program and each argument quoted by winCommandLine, which
// the started program's CommandLineToArgvW or C runtime turns back into the same list.
// Errors carry the system's own text; every call may be made from any thread.
#pragma once

#include <cstdint>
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
Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir = {});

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
