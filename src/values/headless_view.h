// A window without a screen: the UI queue and widget texts in memory. The console program
// runs the launcher's logic on it, and tests use it to drive and inspect the UI thread's work.
// Its queue is the headless toolkit's, so there is one headless UI queue in the program.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "platform/toolkit_headless.h"
#include "values/view.h"

namespace zentar {

class HeadlessView final : public View {
 public:
  HeadlessView();
  void post(std::function<void()> fn) override;
  void changed(unsigned what) override;
  std::string text(Editor e) override;
  void setText(Editor e, const std::string& text) override;

  // Runs the queued functions on the calling thread (the UI thread) in order, including those
  // they queue themselves; an exception one throws reaches the caller. Returns how many ran.
  int drain();
  // Waits up to `limit` for something to be queued, then drains. Returns how many ran.
  int drainWait(std::chrono::milliseconds limit);
  // How many announcements so far named the part `p` (one part:: bit).
  int changes(unsigned p);
  // Called with each announcement, on the announcing thread, after it is counted; empty: none.
  // Set it before anything announces.
  std::function<void(unsigned what)> onChanged;

 private:
  tk::HeadlessToolkit tk_;
  std::mutex m_;  // guards the counters and texts, which any thread may reach
  std::map<unsigned, int> changes_;  // by part:: bit
  std::map<Editor, std::string> texts_;
};

}  // namespace zentar
