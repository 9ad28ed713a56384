#include "app/list_actions.h"

#include <mutex>

#include "app/install_commands.h"
#include "app/snapshot.h"
#include "config/config.h"
#include "config/friends.h"
#include "core/unicode.h"
#include "values/selection.h"
#include "values/status.h"
#include "values/view.h"

namespace zentar {

namespace {

// The server list: Enter and a double click connect, Space and Right open the card (which follows
// a keyboard move), Left and a scroll close it; its menu connects, opens the card or copies the
// address.
void serverActions(ListActions& a, const ListWindow& w) {
  a.activate = w.connect;
  a.open = w.openCard;
  a.close = w.closeCard;
  a.hover = w.cardHover;
  a.painted = w.serversPainted;
  a.moved = [w](int row) {
    if (w.cardRow() >= 0 && w.cardRow() != row) w.openCard(row);
  };
  a.menu = [](int row) -> std::vector<tk::MenuItem> {
    const std::vector<rowT> rows = takeShown(part::servers).servers;
    const bool address = row < static_cast<int>(rows.size()) &&
                         !rows[static_cast<std::size_t>(row)].ip.empty();
    return {{"Подключиться", true}, {"Кто играет", true}, {"Скопировать адрес", address}};
  };
  a.chosen = [w](int row, int k) {
    if (k == 0) w.connect(row);
    if (k == 1) w.openCard(row);
    if (k != 2) return;
    const std::vector<rowT> rows = takeShown(part::servers).servers;
    if (row >= static_cast<int>(rows.size())) return;
    const std::string address = rows[static_cast<std::size_t>(row)].ip;
    if (Error err = w.copy(address); err.failed()) {
      setErrorStatus("Не удалось скопировать адрес: " + err.text());
    } else {
      setStatus("Адрес скопирован: " + address);
    }
  };
}

// The configured server a friend on `row` plays on, −1 when they are not in the game or the
// server is not the project's.
int friendServer(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= friendPresence.size()) return -1;
  const std::string& text = friendPresence[static_cast<std::size_t>(row)].server;
  if (text.empty()) return -1;
  std::lock_guard lock(mu);
  return serverNamed(cfg(), text);
}

}  // namespace

ListActions listActions(const std::string& name, const ListWindow& w) {
  ListActions a;
  const bool window = static_cast<bool>(w.connect);
  if (name == "serverList") {
    a.select = [](int row) {
      selServer = row;
      changed(part::servers);
    };
    if (window) serverActions(a, w);
  } else if (name == "modList") {
    a.select = [](int row) {
      selMod = row;
      changed(part::packs);
      skinShowDesc(row);
    };
    if (window) {
      a.menu = [](int) -> std::vector<tk::MenuItem> {
        return {{"Установить", !installBtnDisabled.load()}};
      };
      a.chosen = [](int, int k) {
        if (k == 0) installCommand();
      };
    }
  } else if (name == "friendList") {
    a.select = [](int row) {
      selFriend = row;
      changed(part::friends);
    };
    if (window) {
      a.menu = [](int row) -> std::vector<tk::MenuItem> {
        return {{"Подключиться к серверу друга", friendServer(row) >= 0}};
      };
      a.chosen = [w](int row, int k) {
        const int server = friendServer(row);
        if (k == 0 && server >= 0) w.connect(server);
      };
    }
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
