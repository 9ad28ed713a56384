#include "app/news.h"

#include "app/values/view.h"
#include "config/config.h"

namespace zentar {

std::string newsText(const Json* doc) {
  std::string out;
  const Json* news = jsonArray(doc, "news");
  if (!news) return out;
  for (const Json& item : *news) {
    out += '[';
    out += jsonText(&item, "date");
    out += "] ";
    out += jsonText(&item, "title");
    out += '\n';
    out += jsonText(&item, "text");
    out += "\n\n";
  }
  return out;
}

void buildNews() {
  const Json* doc = cfg();
  View* v = view();
  if (!doc || !v) return;
  v->setText(Widget::newsView, newsText(doc));
}

}  // namespace zentar
