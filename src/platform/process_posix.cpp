// Linux processes: posix_spawn (PATH lookup for bare names), waitpid, a pipe for captured output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"

extern char** environ;

namespace zentar {

namespace {

std::string spawnErr(const std::string& program, int err) {
  return program + ": " + std::strerror(err);
}

// The standard streams a child gets: -1 leaves ours, otherwise the fd to put there.
struct Streams {
  // -1 is also what openNull gives when it fails, so the child then keeps our stream and the start
  // goes on.
  int in = -1, out = -1, err = -1;
};

Result<pid_t> spawn(const std::string& program, const std::vector<std::string>& args,
                    const std::string& dir, Streams streams) {
  std::vector<std::string> argvText;
  argvText.reserve(args.size() + 1);
  argvText.push_back(program);
  argvText.insert(argvText.end(), args.begin(), args.end());
  // The pointers are taken only once argvText is complete: growing it could move the strings and
  // leave them dangling. The list ends with the null that exec requires.
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The folder change happens in the child before the program is executed, so a relative program
  // path containing a slash is resolved against dir.
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // dup2 clears close-on-exec on the copy, so 0, 1 and 2 survive the exec while the descriptors
  // they came from close.
  if (streams.in >= 0) posix_spawn_file_actions_adddup2(&actions, streams.in, 0);
  if (streams.out >= 0) posix_spawn_file_actions_adddup2(&actions, streams.out, 1);
  if (streams.err >= 0) posix_spawn_file_actions_adddup2(&actions, streams.err, 2);

  pid_t pid = 0;
  const bool bare = program.find('/') == std::string::npos;
  int rc = bare ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so rc is reported and not errno.
  if (rc != 0) return Error::of(spawnErr(program, rc));
  return pid;
}

Result<int> waitPid(pid_t pid) {
  int st = 0;
  // A signal handled by this process can interrupt the wait; the child is still unreaped then, so
  // the call is repeated.
  while (::waitpid(pid, &st, 0) < 0) {
    if (errno != EINTR) return Error::of(std::string("waitpid: ") + std::strerror(errno));
  }
  // A child killed by signal 9 gives 137.
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return WEXITSTATUS(st);
}

// /dev/null opened close-on-exec: the child gets it only where it is put with dup2.
int openNull() { return ::open("/dev/null", O_RDWR | O_CLOEXEC); }

}  // namespace

Process& Process::operator=(Process&& o) noexcept {
  handle_ = o.handle_;
  id_ = o.id_;
  o.handle_ = 0;
  return *this;
}

// A child nobody waits for stays a zombie until this process ends; the holders always wait.
Process::~Process() = default;

Result<int> Process::wait() {
  // 0 marks an object that was default-constructed, moved from or already waited for.
  if (handle_ == 0) return Error::of("процесс уже завершён");
  auto r = waitPid(static_cast<pid_t>(handle_));
  // Cleared even when the wait failed: once a child is reaped the system may give its pid to
  // another process. id() keeps its value.
  handle_ = 0;
  return r;
}

Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::string& dir) {
  auto pid = spawn(program, args, dir, {});
  if (!pid) return pid.error();
  return Process(static_cast<std::intptr_t>(*pid), static_cast<long>(*pid));
}

std::string consoleText(std::string_view bytes) { return std::string(bytes); }

std::string systemHelperPath(const std::string& program) { return program; }

void setPromptOwner(void*) {}  // no elevation prompt here

Result<int> runProcess(const std::string& program, const std::vector<std::string>& args) {
  int null = openNull();
  auto pid = spawn(program, args, {}, {null, null, null});
  if (null >= 0) ::close(null);
  if (!pid) return pid.error();
  return waitPid(*pid);
}

Result<Captured> runCapture(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  // Close-on-exec keeps both ends out of children started meanwhile on other threads; a stray copy
  // of the write end would hold back the end of the output.
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error::of(std::string("pipe: ") + std::strerror(errno));
  int null = openNull();
  auto pid = spawn(program, args, {}, {null, fds[1], null});
  // Our write end is closed before reading starts, since read reports the end only when no writer
  // is left.
  if (null >= 0) ::close(null);
  ::close(fds[1]);
  if (!pid) {
    ::close(fds[0]);
    return pid.error();
  }
  Captured c;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    c.out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  // The wait comes after the pipe is drained: a child that fills the pipe blocks until someone
  // reads, so waiting first could hang both.
  auto st = waitPid(*pid);
  if (!st) return st.error();
  c.status = *st;
  return c;
}

}  // namespace zentar
