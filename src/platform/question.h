// A question with three answers over the window: yes, no and cancel (the system's own buttons).
#pragma once

#include <string>

namespace zentar::tk {

enum class Reply { yes, no, cancel };

// Asks `text` in a modal message box owned by `owner` (the window's native handle; null: none),
// with `caption` on its frame and a question icon; Esc and the close box are cancel. Without a
// screen (the portable twin) the answer is no: what a start without the question would do.
// UI thread.
Reply askQuestion(void* owner, const std::string& text, const std::string& caption);

}  // namespace zentar::tk
