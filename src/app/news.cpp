#include "app/news.h"

#include "config/config.h"
#include "values/view.h"

namespace zentar {

namespace {

void appendItem(std::string& out, const Json& item) {
  out += '[';
  out += jsonText(&item, "date");
  out += "] ";
  out += jsonText(&item, "title");
  out += '\n';
  out += jsonText(&item, "text");
  out += "\n\n";
}

}  // namespace

std::string newsText(const Json* doc) {
  std::string out;
  const Json* news = jsonArray(doc, "news");
  if (!news) return out;
  for (const Json& item : *news) appendItem(out, item);
  return out;
}

std::string newsEditorText(const Json* doc, std::size_t max) {
  // Built item by item, so a list of any length costs no more than the cap and one item.
  std::string out;
  const Json* news = jsonArray(doc, "news");
  if (!news) return out;
  for (const Json& item : *news) {
    appendItem(out, item);
    if (out.size() > max) return capEditorText(out, max);
  }
  return out;
}

void buildNews() {
  const Json* doc = cfg();
  View* v = view();
  if (!doc || !v) return;
  v->setText(Editor::news, newsEditorText(doc));
}

}  // namespace zentar
