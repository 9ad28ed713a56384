// What shared values and commands need from the window, and the UI thread's work queue.
//
// The window installs a View once it exists (the headless toolkit does the same in tests and
// in the console program). Before that, there is no view: repaints are skipped and functions
// handed to the UI thread run at once on the calling thread.
#pragma once

#include <functional>
#include <string>

#include "values/change.h"

namespace zentar {

// The editors whose texts code outside the window reads or sets: the settings, the friend's
// nickname, the pack's description and the news.
enum class Editor { folder, nick, params, friendNick, packDesc, news };

class View {
 public:
  virtual ~View() = default;
  // Appends fn to the UI thread's queue and wakes the UI thread; never waits. Any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Announces that the parts `what` (part:: bits) of the shown state changed: the widgets that
  // show them are repainted. Any thread.
  virtual void changed(unsigned what) = 0;
  // Text of an editor. UI thread only.
  virtual std::string text(Editor e) = 0;
  virtual void setText(Editor e, const std::string& text) = 0;
};

// Installs the view (nullptr removes it). Called on the UI thread before background tasks start
// or after they have ended.
void setView(View* v);
View* view();

// The window is gone for good while background tasks may still run (the launcher's exit): from
// now on functions handed to the UI thread are dropped, never run on the calling thread, and
// repaints are skipped. The view object itself stays alive until the process ends, since a task
// may be inside one of its calls. UI thread. setView installs a view again.
void closeView();

// Runs fn on the UI thread, in the order of queuing, without waiting for it; runs it at once
// when there is no window yet, and drops it once the window is closed for good.
void uiSync(std::function<void()> fn);

// Announces a change of the parts `what` when the window exists; otherwise nothing.
void changed(unsigned what);

// The text of an editor; empty when there is no window. UI thread.
std::string editorText(Editor e);

}  // namespace zentar
