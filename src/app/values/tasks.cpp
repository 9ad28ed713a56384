/*
 * Runs functions on detached threads and counts the unfinished ones under a mutex, so that a
 * waiter can sleep until the count reaches zero.
 */
#include "app/values/tasks.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zentar {

namespace {
std::mutex tasksMu;
std::condition_variable tasksIdle;
int running = 0;
}  // namespace

void startTask(std::function<void()> fn) {
  {
    std::lock_guard lock(tasksMu);
    // Counted before the thread exists, so a wait that follows startTask cannot miss the task.
    ++running;
  }
  std::thread([fn = std::move(fn)] {
    fn();
    std::lock_guard lock(tasksMu);
    if (--running == 0) tasksIdle.notify_all();
  }).detach();
}

bool waitTasksIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(tasksMu);
  return tasksIdle.wait_for(lock, limit, [] { return running == 0; });
}

}  // namespace zentar
