#include "game/launch.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/values/state.h"
#include "app/values/trace.h"
#include "core/format.h"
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

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A decimal number of 1..maxDigits digits, no leading zero, at most `max`.
bool decimal(std::string_view s, std::size_t maxDigits, long max, bool allowZero) {
  if (s.empty() || s.size() > maxDigits) return false;
  long v = 0;
  for (char c : s) {
    if (!isDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  if (s.size() > 1 && s[0] == '0') return false;
  return v <= max && (allowZero || v > 0);
}

// Splits at every `sep`; empty pieces are kept.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    out.push_back(
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool ipv4(std::string_view s) {
  auto parts = split(s, '.');
  if (parts.size() != 4) return false;
  for (auto p : parts) {
    if (!decimal(p, 3, 255, true)) return false;
  }
  return true;
}

// Counts the 16-bit groups of one side of "::"; an IPv4 tail counts as two.
bool ipv6Groups(std::string_view s, bool v4Tail, int& count) {
  if (s.empty()) return true;
  auto groups = split(s, ':');
  for (std::size_t i = 0; i < groups.size(); ++i) {
    std::string_view g = groups[i];
    if (v4Tail && i + 1 == groups.size() && g.find('.') != std::string_view::npos) {
      if (!ipv4(g)) return false;
      count += 2;
      continue;
    }
    if (g.empty() || g.size() > 4) return false;
    for (char c : g) {
      if (!isHex(c)) return false;
    }
    ++count;
  }
  return true;
}

bool ipv6(std::string_view s) {
  int count = 0;
  std::size_t gap = s.find("::");
  if (gap == std::string_view::npos) return ipv6Groups(s, true, count) && count == 8;
  std::string_view left = s.substr(0, gap), right = s.substr(gap + 2);
  // "::" stands for at least one group.
  return ipv6Groups(left, false, count) && ipv6Groups(right, true, count) && count <= 7;
}

bool hostName(std::string_view s) {
  if (s.empty() || s.size() > 253) return false;
  for (auto label : split(s, '.')) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
      return false;
    for (char c : label) {
      if (!isLetter(c) && !isDigit(c) && c != '-') return false;
    }
  }
  return true;
}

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

bool plainAddress(std::string_view a) {
  std::size_t colon = a.rfind(':');
  if (colon == std::string_view::npos || !decimal(a.substr(colon + 1), 5, 65535, false))
    return false;
  std::string_view host = a.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return ipv6(host.substr(1, host.size() - 2));
  }
  // All digits and dots: it must be an IPv4 address, not a host name that looks like one.
  if (host.find_first_not_of("0123456789.") == std::string_view::npos) return ipv4(host);
  return hostName(host);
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
