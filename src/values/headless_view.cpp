/*
 * Runs UI work on a headless toolkit's queue and keeps widget texts and per-part announcement
 * counts in maps under one lock. Posted functions wait there until drain or drainWait runs them.
 */
#include "values/headless_view.h"

#include <stdexcept>

namespace zentar {

HeadlessView::HeadlessView() {
  tk::WindowSpec spec;
  // The toolkit's guard hands an escaping exception to panic; here it goes on to the caller.
  spec.panic = [](const std::string& what) { throw std::runtime_error(what); };
  (void)tk_.create(std::move(spec));
}

void HeadlessView::post(std::function<void()> fn) { tk_.post(std::move(fn)); }

void HeadlessView::changed(unsigned what) {
  {
    std::lock_guard lock(m_);
    // An announcement may name several parts: 5 adds one to the counts for bits 1 and 4. The walk
    // ends after bit 256, the last in part::all.
    for (unsigned bit = 1; bit & part::all; bit <<= 1) {
      if (what & bit) ++changes_[bit];
    }
  }
  // m_ is already released here, so the callback may call changes or text without locking it
  // twice.
  if (onChanged) onChanged(what);
}

std::string HeadlessView::text(Editor e) {
  std::lock_guard lock(m_);
  return texts_[e];
}

void HeadlessView::setText(Editor e, const std::string& text) {
  std::lock_guard lock(m_);
  texts_[e] = text;
}

int HeadlessView::drain() { return tk_.drain(); }

int HeadlessView::drainWait(std::chrono::milliseconds limit) { return tk_.drainWait(limit); }

int HeadlessView::changes(unsigned p) {
  std::lock_guard lock(m_);
  return changes_[p];
}

}  // namespace zentar
