#include "values/tasks.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "values/status.h"
#include "values/trace.h"

namespace zentar {

namespace {
std::mutex tasksMu;
std::condition_variable tasksIdle;
int running = 0;
}  // namespace

void runGuarded(const std::function<void()>& fn) {
  // An exception that left a task would end the whole process (std::terminate); the task ends
  // instead, and says so.
  std::string what;
  try {
    fn();
    return;
  } catch (const std::bad_alloc&) {
    what = "не хватило памяти";
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "неизвестная ошибка";
  }
  tracef("task FAIL: %v", what);
  setStatus("Сбой фоновой задачи: " + what);
}

void startTask(std::function<void()> fn) {
  {
    std::lock_guard lock(tasksMu);
    ++running;
  }
  std::thread([fn = std::move(fn)] {
    runGuarded(fn);
    std::lock_guard lock(tasksMu);
    if (--running == 0) tasksIdle.notify_all();
  }).detach();
}

bool waitTasksIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(tasksMu);
  return tasksIdle.wait_for(lock, limit, [] { return running == 0; });
}

}  // namespace zentar
