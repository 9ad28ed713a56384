// The trace log "launcher.log": one time-stamped line per start-up milestone, and the log a player
// sends for help: every error the status line showed, every pack install, client update and
// launcher update with its outcome, every game start with its server's address.
#pragma once

#include <string>
#include <string_view>

#include "core/format.h"

namespace zentar {

// Appends one line: "dd.mm hh:mm:ss " + message + "\n", written with one call. Control
// characters in the message (from the values it prints: arguments, a link, error texts) are
// escaped, so one call is always exactly one line and no value can forge another.
// The log lives in exeDir, or in "ZENTAR" under the user cache folder when exeDir is not
// writable. A line that cannot be written anywhere is dropped; the next line tries again.
// Any thread: lines from background tasks never interleave, each is one write under one lock.
// The file is never cut or rotated; its lines are few (a handful per command).
void traceLine(std::string_view message);

template <class... A>
void tracef(std::string_view fmt, const A&... args) {
  traceLine(format(fmt, args...));
}

// Appends s with its control characters escaped as \n, \r, \t or \xhh.
void appendTraceSafe(std::string& out, std::string_view s);

// The line prefix for a given local time, e.g. "05.03 07:08:09 ".
std::string tracePrefix(int day, int month, int hour, int minute, int second);

// Forgets the open log file, so the next line opens it anew (tests move exeDir between cases).
void traceReset();

}  // namespace zentar
