// The news page: the configuration's news items as one plain text, and the share of it the
// news editor gets.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/unicode.h"

namespace zentar {

// "[date] title\ntext\n\n" for each item of the document's "news", in order.
std::string newsText(const Json* doc);

// The news editor's text: newsText with whole items kept while they fit in `max` bytes, and the
// item that does not fit cut with "…" (the items after it left out).
std::string newsEditorText(const Json* doc, std::size_t max = kEditorTextMax);

// Sets the news editor from cfg once the configuration has arrived. UI thread.
void buildNews();

}  // namespace zentar
