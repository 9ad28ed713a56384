// Timing marks for measuring the launcher by hand: when the environment names a file in
// ZENTAR_TIMING, each mark appends one line "process-id label milliseconds" to it (the
// milliseconds on the system-wide performance counter, so that a benchmark in another process
// can set them against its own clock). Without the variable nothing is written and a mark costs
// one branch. Any thread.
#pragma once

#include <string_view>

namespace zentar::timing {

// True when ZENTAR_TIMING names a file (read once).
bool on();
// Milliseconds on the performance counter (the monotonic clock off Windows).
double nowMs();
// Appends "pid label ms" with ms = nowMs(), or the given duration for span().
void mark(std::string_view label);
void span(std::string_view label, double ms);

}  // namespace zentar::timing
