// The trace log "launcher.log": one time-stamped line per start-up milestone.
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
