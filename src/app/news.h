// The news page: the configuration's news items as one plain text.
#pragma once

#include <string>

#include "core/json.h"

namespace zentar {

// "[date] title\ntext\n\n" for each item of the document's "news", in order.
std::string newsText(const Json* doc);
// Sets the news editor from cfg once the configuration has arrived. UI thread.
void buildNews();

}  // namespace zentar
