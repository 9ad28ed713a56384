#include "values/view.h"

#include <atomic>

namespace zentar {

namespace {
std::atomic<View*> gView{nullptr};
std::atomic<bool> gClosed{false};
}  // namespace

void setView(View* v) {
  gClosed.store(false, std::memory_order_release);
  gView.store(v, std::memory_order_release);
}

View* view() { return gView.load(std::memory_order_acquire); }

void closeView() {
  // Closed before the view is taken away: a task that sees no view also sees it closed.
  gClosed.store(true, std::memory_order_seq_cst);
  gView.store(nullptr, std::memory_order_seq_cst);
}

void uiSync(std::function<void()> fn) {
  if (View* v = view()) {
    v->post(std::move(fn));
  } else if (!gClosed.load(std::memory_order_seq_cst)) {
    fn();
  }
}

void changed(unsigned what) {
  if (View* v = view()) v->changed(what);
}

std::string editorText(Editor e) {
  View* v = view();
  return v ? v->text(e) : std::string();
}

}  // namespace zentar
