// The status line and the progress bar: the one lock over what painters read, and the two
// calls through which every command and task reports to the window.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace zentar {

// Guards statusText, progress, the server statuses map and the server card's value; the window
// holds it only while it takes its snapshot, never while it paints. Not re-entrant.
extern std::mutex mu;
// Last message of any command or task ("Готово" at start). Guarded by mu.
extern std::string statusText;
// Fill of the progress bar, 0..1 (NaN when a caller passed NaN). Guarded by mu.
extern double progress;

// Sets the status text and asks for a repaint of the bottom bar. Any thread; returns at once.
void setStatus(const std::string& text);
// Sets an error as the status text, as setStatus does, and records it in the trace log as one
// line, "Строка состояния: " + text, with `why` after it in brackets when given (a reason the
// status line keeps short, such as why the configuration could not be fetched). The commands
// report their failures through this, so the log a player sends holds every error they saw;
// the other status texts are not recorded. Any thread; returns at once.
void setErrorStatus(const std::string& text, std::string_view why = {});
// Sets the progress from a percentage (clamped to 0..100) and asks for a repaint of the
// progress bar. Any thread; returns at once.
void progressSet(double percent);

// Copies taken under mu, for readers outside a painter.
std::string currentStatus();
double currentProgress();

}  // namespace zentar
