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

// Names the allocation that holds `p` (a decoded picture, a painted widget's back buffer) for
// memoryReport. Does nothing without ZENTAR_TIMING. Any thread.
void nameMemory(const void* p, std::string_view name);

// Where the process's memory lies, appended to the ZENTAR_TIMING file as lines
// "pid mem:WHEN:ITEM committedKiB residentKiB": totals by kind, each module's image, every
// private allocation of 256 KiB or more with what holds it (a thread's stack, a heap's region,
// a block named by nameMemory), and the heaps' used bytes. Does nothing without ZENTAR_TIMING.
// Any thread.
void memoryReport(std::string_view when);

}  // namespace zentar::timing
