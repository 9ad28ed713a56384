// Starting the game: hl.exe from the game folder, with the profile's nickname and parameters,
// connected to one server.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_port.h"  // plainAddress, the rule connectAddress applies
#include "core/result.h"

namespace zentar {

// The game's argument list (the executable not included): "-game cstrike -console -nojoy
// -noforcemparms -noforcemaccel", then "+name" and the trimmed nickname when there is one,
// then each white-space separated word of the trimmed parameters (quotes are plain
// characters), then "+password" and the password when one is given, and last "+connect" and
// the address.
std::vector<std::string> gameArgs(std::string_view nick, std::string_view params,
                                  const std::string& address, const std::string& password = {});

// A server password as the player typed it is one argument, whatever it holds (spaces, quotes
// and ";" are quoted on the command line like every other argument); only control characters
// (and bytes that are not UTF-8) are refused, so that nothing typed can break the command line
// into lines: "пароль содержит недопустимые символы".
Error checkPassword(std::string_view password);

// Why play refuses to start a second game: one the launcher started still runs, or is being
// started.
inline constexpr const char* kGameRunning = "CS 1.6 уже запущена";

// What holds the game folder so that the game must not start now (an install writing into it),
// as the text that says so, or nothing. The shell sets it once (the folder's writers live above
// this layer); empty: nothing holds the folder. Returns the one it replaces (tests put it back).
using FolderBusy = std::function<std::optional<std::string>()>;
FolderBusy setFolderBusy(FolderBusy busy);

// The address that goes after "+connect". What follows "+connect" reaches the game's console,
// and a cs16:// link can come from any web page, so only a plain address passes; one trailing
// "/" (browsers add it to links) is dropped first. Otherwise an error that says what is wanted.
Result<std::string> connectAddress(std::string_view address);

// Starts the game connected to `address` and returns once it is started: the address check,
// the password check, then the refusals (kGameRunning while a game the launcher started runs or
// is being started, the FolderBusy text while an install holds the game folder), then csDir
// (its error unchanged), then hl.exe in the game folder with gameArgs and the game
// folder as its working folder. A start failure is "запуск не удался: " and the system's text.
// Each started game gets its own waiting thread, which ends with the game; nothing happens
// when the game ends. Any thread.
// Each call leaves one line in the trace log: "Игра запущена: сервер ADDRESS, ник «NICK»" (or
// ", без ника"), or "Игра не запущена (сервер ADDRESS): " + the error; an address that is not
// plain is not written, only "Игра не запущена: " + the error. Never the launch parameters, and
// never the password: only that there was one (", с паролем").
Error play(const std::string& address);
// The same, with "+password" and `password` (checkPassword's rule) for a server that wants one.
Error playWithPassword(const std::string& address, const std::string& password);

// Games started by play that have not ended yet.
int gamesRunning();
// True while a game play started runs or play is starting one.
bool gameActive();
// Runs `fn` (an install claiming the game folder) only when no game play started runs or is
// being started, and with no start beginning while it runs; false (fn not run) otherwise. Any
// thread; fn must be short: play waits for it.
bool whileNoGame(const std::function<void()>& fn);
// Waits until every game started by play has ended, or the limit passes; true when none runs.
// For the console program and tests (a running game keeps its folder in use on Windows).
bool waitGamesEnded(std::chrono::milliseconds limit);

}  // namespace zentar
