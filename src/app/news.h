// The news page: the configuration's news items as one plain text, and the share of it the
// news editor gets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"

namespace zentar {

// The most text a read-only multi-line editor is given. The native edit control lays out its
// whole text on every change and paint; with about 1 MB (50 news items of 18 KB) the window
// stopped answering for more than half a minute under Wine, while 100 KB was still fine.
inline constexpr std::size_t kEditorTextMax = 64 * 1024;

// "[date] title\ntext\n\n" for each item of the document's "news", in order.
std::string newsText(const Json* doc);

// `text` as an editor gets it: whole when it has at most `max` bytes; otherwise cut on a UTF-8
// character boundary and ended with "…", the whole at most `max` bytes.
std::string capEditorText(std::string_view text, std::size_t max = kEditorTextMax);

// The news editor's text: newsText with whole items kept while they fit in `max` bytes, and the
// item that does not fit cut with "…" (the items after it left out).
std::string newsEditorText(const Json* doc, std::size_t max = kEditorTextMax);

// Sets the news editor from cfg once the configuration has arrived. UI thread.
void buildNews();

}  // namespace zentar
