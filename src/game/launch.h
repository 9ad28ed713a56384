// Starting the game: hl.exe from the game folder, with the profile's nickname and parameters,
// connected to one server.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/host_port.h"  // plainAddress, the rule connectAddress applies
#include "core/result.h"

namespace zentar {

// The game's argument list (the executable not included): "-game cstrike -console -nojoy
// -noforcemparms -noforcemaccel", then "+name" and the trimmed nickname when there is one,
// then each white-space separated word of the trimmed parameters (quotes are plain
// characters), and last "+connect" and the address.
std::vector<std::string> gameArgs(std::string_view nick, std::string_view params,
                                  const std::string& address);

// The address that goes after "+connect". What follows "+connect" reaches the game's console,
// and a cs16:// link can come from any web page, so only a plain address passes; one trailing
// "/" (browsers add it to links) is dropped first. Otherwise an error that says what is wanted.
Result<std::string> connectAddress(std::string_view address);

// Starts the game connected to `address` and returns once it is started: the address check,
// then csDir (its error unchanged), then hl.exe in the game folder with gameArgs and the game
// folder as its working folder. A start failure is "запуск не удался: " and the system's text.
// Each started game gets its own waiting thread, which ends with the game; nothing happens
// when the game ends. Any thread.
// Each call leaves one line in the trace log: "Игра запущена: сервер ADDRESS, ник «NICK»" (or
// ", без ника"), or "Игра не запущена (сервер ADDRESS): " + the error; an address that is not
// plain is not written, only "Игра не запущена: " + the error. Never the launch parameters.
Error play(const std::string& address);

// Games started by play that have not ended yet.
int gamesRunning();
// Waits until every game started by play has ended, or the limit passes; true when none runs.
// For the console program and tests (a running game keeps its folder in use on Windows).
bool waitGamesEnded(std::chrono::milliseconds limit);

}  // namespace zentar
