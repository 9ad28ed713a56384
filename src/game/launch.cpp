#include "game/launch.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "core/format.h"
#include "core/host_port.h"
#include "core/unicode.h"
#include "game/folder.h"
#include "platform/file.h"
#include "platform/process.h"
#include "values/state.h"
#include "values/trace.h"

namespace zentar {

namespace {

// The waiting threads are not background tasks (startTask): a task waits for the game, which
// may run for hours, and waitTasksIdle must not wait for it.
std::mutex gamesMu;
std::condition_variable gamesIdle;
int games = 0;          // started and not ended; guarded by gamesMu
bool starting = false;  // play is between its refusals and counting the game; guarded by gamesMu
// Guarded by gamesMu. A function's own static: the shell sets it while statics are made.
FolderBusy& folderBusy() {
  static FolderBusy busy;
  return busy;
}

// A code point that ends or breaks a line or is otherwise not text: C0, DEL, C1 and the
// Unicode line and paragraph separators.
bool controlChar(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Ends play's claim on starting a game, counting the game when one was started.
void endStart(bool started) {
  std::lock_guard lock(gamesMu);
  starting = false;
  if (started) ++games;
}

}  // namespace

std::vector<std::string> gameArgs(std::string_view nick, std::string_view params,
                                  const std::string& address, const std::string& password) {
  std::vector<std::string> args = {"-game",  "cstrike",        "-console",
                                   "-nojoy", "-noforcemparms", "-noforcemaccel"};
  std::string name = trimSpace(nick);
  if (!name.empty()) {
    args.push_back("+name");
    args.push_back(name);
  }
  for (auto& word : splitSpace(params)) args.push_back(std::move(word));
  if (!password.empty()) {
    args.push_back("+password");
    args.push_back(password);
  }
  args.push_back("+connect");
  args.push_back(address);
  return args;
}

Result<std::string> connectAddress(std::string_view address) {
  if (!address.empty() && address.back() == '/') address.remove_suffix(1);
  if (!plainAddress(address)) {
    return Error::of(
        "недопустимый адрес сервера: нужен хост или IP-адрес, двоеточие и порт "
        "1–65535, например 127.0.0.1:27015");
  }
  return std::string(address);
}

Error checkPassword(std::string_view password) {
  const Error bad = Error::of("пароль содержит недопустимые символы");
  if (!validUtf8(password)) return bad;
  for (std::size_t pos = 0; pos < password.size();) {
    const Rune r = decodeRune(password, pos);
    if (controlChar(r.cp)) return bad;
    pos += r.len;
  }
  return {};
}

FolderBusy setFolderBusy(FolderBusy busy) {
  std::lock_guard lock(gamesMu);
  std::swap(folderBusy(), busy);
  return busy;
}

Error play(const std::string& address) { return playWithPassword(address, {}); }

Error playWithPassword(const std::string& address, const std::string& password) {
  auto addr = connectAddress(address);
  if (!addr) {
    tracef("Игра не запущена: %v", addr.error().text());
    return addr.error();
  }
  if (Error err = checkPassword(password); err.failed()) {
    tracef("Игра не запущена (сервер %v): %v", *addr, err.text());
    return err;
  }
  {
    // The check and the claim in one step: two connects, or a connect and an install's claim
    // (whileNoGame), cannot both pass.
    std::lock_guard lock(gamesMu);
    std::optional<std::string> busy = folderBusy() ? folderBusy()() : std::nullopt;
    Error refused = games > 0 || starting ? Error::of(kGameRunning)
                    : busy                ? Error::of(*busy)
                                          : Error{};
    if (refused.failed()) {
      tracef("Игра не запущена (сервер %v): %v", *addr, refused.text());
      return refused;
    }
    starting = true;
  }
  auto dir = csDir();
  if (!dir) {
    endStart(false);
    tracef("Игра не запущена (сервер %v): %v", *addr, dir.error().text());
    return dir.error();
  }
  State s = stateCopy();
  auto proc = startProcess(joinClean(*dir, "hl.exe"), gameArgs(s.Nick, s.Params, *addr, password),
                           *dir);
  if (!proc) {
    endStart(false);
    Error err = Error::of(format("запуск не удался: %v", proc.error().text()));
    tracef("Игра не запущена (сервер %v): %v", *addr, err.text());
    return err;
  }
  // The server and the nickname the player is known by there; the launch parameters, the
  // password and the folder stay out of the log.
  const std::string nick = trimSpace(s.Nick);
  const char* withPassword = password.empty() ? "" : ", с паролем";
  if (nick.empty()) {
    tracef("Игра запущена: сервер %v, без ника%v", *addr, withPassword);
  } else {
    tracef("Игра запущена: сервер %v, ник «%v»%v", *addr, nick, withPassword);
  }
  endStart(true);
  std::thread([game = std::move(*proc)]() mutable {
    (void)game.wait();  // only the game's end counts here, not how it ended
    std::lock_guard lock(gamesMu);
    if (--games == 0) gamesIdle.notify_all();
  }).detach();
  return {};
}

int gamesRunning() {
  std::lock_guard lock(gamesMu);
  return games;
}

bool gameActive() {
  std::lock_guard lock(gamesMu);
  return games > 0 || starting;
}

bool whileNoGame(const std::function<void()>& fn) {
  std::lock_guard lock(gamesMu);
  if (games > 0 || starting) return false;
  fn();
  return true;
}

bool waitGamesEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(gamesMu);
  return gamesIdle.wait_for(lock, limit, [] { return games == 0; });
}

}  // namespace zentar
