#include "app/values/headless_view.h"

#include <stdexcept>

namespace zentar {

HeadlessView::HeadlessView() {
  tk::WindowSpec spec;
  // The toolkit's guard hands an escaping exception to panic; here it goes on to the caller.
  spec.panic = [](const std::string& what) { throw std::runtime_error(what); };
  (void)tk_.create(std::move(spec));
}

void HeadlessView::post(std::function<void()> fn) { tk_.post(std::move(fn)); }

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

int HeadlessView::drain() { return tk_.drain(); }

int HeadlessView::drainWait(std::chrono::milliseconds limit) { return tk_.drainWait(limit); }

int HeadlessView::repaints(Widget w) {
  std::lock_guard lock(m_);
  return repaints_[w];
}

}  // namespace zentar
