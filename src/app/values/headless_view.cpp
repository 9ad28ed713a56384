#include "app/values/headless_view.h"

namespace zentar {

void HeadlessView::post(std::function<void()> fn) {
  {
    std::lock_guard lock(m_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void HeadlessView::repaint(Widget w) {
  std::lock_guard lock(m_);
  ++repaints_[w];
}

std::string HeadlessView::text(Widget w) {
  std::lock_guard lock(m_);
  return texts_[w];
}

void HeadlessView::setText(Widget w, const std::string& text) {
  std::lock_guard lock(m_);
  texts_[w] = text;
}

int HeadlessView::drain() {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++ran;
  }
}

int HeadlessView::drainWait(std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, limit, [this] { return !queue_.empty(); });
  }
  return drain();
}

int HeadlessView::repaints(Widget w) {
  std::lock_guard lock(m_);
  return repaints_[w];
}

}  // namespace zentar
