/*
 * Holds one atomic pointer to the current view; while it is null, uiSync runs the function on the
 * calling thread and repaint does nothing.
 */
#include "app/values/view.h"

#include <atomic>

namespace zentar {

namespace {
std::atomic<View*> gView{nullptr};
}

void setView(View* v) { gView.store(v, std::memory_order_release); }

View* view() { return gView.load(std::memory_order_acquire); }

void uiSync(std::function<void()> fn) {
  if (View* v = view()) {
    v->post(std::move(fn));
  } else {
    fn();
  }
}

void repaint(Widget w) {
  if (View* v = view()) v->repaint(w);
}

}  // namespace zentar
