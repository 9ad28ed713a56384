// A window without a screen: the UI queue and widget texts in memory. The console program
// runs the launcher's logic on it, and tests use it to drive and inspect the UI thread's work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "app/values/view.h"

namespace zentar {

class HeadlessView final : public View {
 public:
  void post(std::function<void()> fn) override;
  void repaint(Widget w) override;
  std::string text(Widget w) override;
  void setText(Widget w, const std::string& text) override;

  // Runs the queued functions on the calling thread (the UI thread) in order, including those
  // they queue themselves. Returns how many ran.
  int drain();
  // Waits up to `limit` for something to be queued, then drains. Returns how many ran.
  int drainWait(std::chrono::milliseconds limit);
  // Number of repaint requests a widget got so far.
  int repaints(Widget w);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::map<Widget, int> repaints_;
  std::map<Widget, std::string> texts_;
};

}  // namespace zentar
