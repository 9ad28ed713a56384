// Background tasks: every long command and loop runs on its own thread.
#pragma once

#include <chrono>
#include <functional>

namespace zentar {

// Starts fn on a new background thread and returns at once. The task is never joined: the
// process may end while it runs.
void startTask(std::function<void()> fn);

// Waits until no task started by startTask is running, or the limit passes. Returns true when
// idle. For the console program and tests, which must not end while a task still reports.
bool waitTasksIdle(std::chrono::milliseconds limit);

}  // namespace zentar
