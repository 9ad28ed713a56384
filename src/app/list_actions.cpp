#include "app/list_actions.h"

#include "config/config.h"
#include "config/friends.h"
#include "core/unicode.h"
#include "values/selection.h"
#include "values/view.h"

namespace zentar {

ListActions listActions(const std::string& name) {
  ListActions a;
  if (name == "serverList") {
    a.select = [](int row) {
      selServer = row;
      changed(part::servers);
    };
  } else if (name == "modList") {
    a.select = [](int row) {
      selMod = row;
      changed(part::packs);
      skinShowDesc(row);
    };
  } else if (name == "friendList") {
    a.select = [](int row) {
      selFriend = row;
      changed(part::friends);
    };
  }
  return a;
}

std::string skinDesc(int i) {
  const Json* skins = jsonArray(cfg(), "skins");
  if (!skins || i < 0 || static_cast<std::size_t>(i) >= skins->size()) return {};
  return jsonText(&(*skins)[static_cast<std::size_t>(i)], "desc");
}

void skinShowDesc(int i) {
  View* v = view();
  if (!v) return;
  // A description of any length is cut to what the editor lays out without stalling.
  std::string text = capEditorText(skinDesc(i));
  if (v->text(Editor::packDesc) != text) v->setText(Editor::packDesc, text);
}

}  // namespace zentar
