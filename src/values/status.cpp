/*
 * Keeps the status text and progress fill under one mutex. Each setter stores its value, then
 * passes a repaint announcement to uiSync; the getters return copies.
 */
#include "values/status.h"

#include "values/trace.h"
#include "values/view.h"

namespace zentar {

std::mutex mu;
std::string statusText = "Готово";
double progress = 0;

void setStatus(const std::string& text) {
  {
    std::lock_guard lock(mu);
    statusText = text;
  }
  // Runs after mu is released: mu is not re-entrant, and the window takes it for its snapshot.
  uiSync([] { changed(part::status); });
}

void setErrorStatus(const std::string& text, std::string_view why) {
  setStatus(text);
  if (why.empty()) {
    tracef("Строка состояния: %v", text);
  } else {
    tracef("Строка состояния: %v (%v)", text, why);
  }
}

void progressSet(double percent) {
  // A NaN fails both comparisons and passes unchanged; the bar draws it as an empty track.
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  {
    std::lock_guard lock(mu);
    // Stored as a fraction: 25 becomes 0.25, and 150, clamped to 100, becomes 1.
    progress = percent / 100;
  }
  uiSync([] { changed(part::progress); });
}

std::string currentStatus() {
  std::lock_guard lock(mu);
  return statusText;
}

double currentProgress() {
  std::lock_guard lock(mu);
  return progress;
}

}  // namespace zentar
