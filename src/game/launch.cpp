#include "game/launch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/values/state.h"
#include "app/values/trace.h"
#include "core/format.h"
#include "core/host_port.h"
#include "core/unicode.h"
#include "game/folder.h"
#include "platform/file.h"
#include "platform/process.h"

namespace zentar {

namespace {

// The waiting threads are not background tasks (startTask): a task waits for the game, which
// may run for hours, and waitTasksIdle must not wait for it.
std::mutex gamesMu;
std::condition_variable gamesIdle;
int games = 0;

}  // namespace

std::vector<std::string> gameArgs(std::string_view nick, std::string_view params,
                                  const std::string& address) {
  std::vector<std::string> args = {"-game",  "cstrike",        "-console",
                                   "-nojoy", "-noforcemparms", "-noforcemaccel"};
  std::string name = trimSpace(nick);
  if (!name.empty()) {
    args.push_back("+name");
    args.push_back(name);
  }
  for (auto& word : splitSpace(params)) args.push_back(std::move(word));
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

Error play(const std::string& address) {
  auto addr = connectAddress(address);
  if (!addr) {
    tracef("Игра не запущена: %v", addr.error().text());
    return addr.error();
  }
  auto dir = csDir();
  if (!dir) {
    tracef("Игра не запущена (сервер %v): %v", *addr, dir.error().text());
    return dir.error();
  }
  State s = stateCopy();
  auto proc = startProcess(joinClean(*dir, "hl.exe"), gameArgs(s.Nick, s.Params, *addr), *dir);
  if (!proc) {
    Error err = Error::of(format("запуск не удался: %v", proc.error().text()));
    tracef("Игра не запущена (сервер %v): %v", *addr, err.text());
    return err;
  }
  // The server and the nickname the player is known by there; the launch parameters and the
  // folder stay out of the log.
  const std::string nick = trimSpace(s.Nick);
  if (nick.empty()) {
    tracef("Игра запущена: сервер %v, без ника", *addr);
  } else {
    tracef("Игра запущена: сервер %v, ник «%v»", *addr, nick);
  }
  {
    std::lock_guard lock(gamesMu);
    ++games;
  }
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

bool waitGamesEnded(std::chrono::milliseconds limit) {
  std::unique_lock lock(gamesMu);
  return gamesIdle.wait_for(lock, limit, [] { return games == 0; });
}

}  // namespace zentar
