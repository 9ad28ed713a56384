#include "app/commands.h"

#include <algorithm>
#include <memory>

#include "config/friends.h"
#include "core/format.h"
#include "core/unicode.h"
#include "monitor/refresh.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/view.h"

namespace zentar {

void refreshCommand() {
  refreshCommandWith([] { refreshStatuses(); });
}

void refreshCommandWith(std::function<void()> refresh) { startTask(std::move(refresh)); }

void saveProfileCommand() {
  std::string folder = trimSpace(editorText(Editor::folder));
  std::string nick = trimSpace(editorText(Editor::nick));
  std::string params = trimSpace(editorText(Editor::params));
  Error err = changeState([&](State& s) {
    s.CsPath = folder;
    s.Nick = nick;
    s.Params = params;
  });
  if (!err.failed()) setStatus("Профиль сохранён");
}

void addFriendCommand() {
  std::string nick = trimSpace(editorText(Editor::friendNick));
  if (nick.empty()) return;
  // Only the UI thread changes the friends, so the list cannot change between check and add.
  auto friends = stateCopy().Friends.value_or(std::vector<std::string>{});
  if (std::find(friends.begin(), friends.end(), nick) != friends.end()) return;
  // A failed save is not shown: the friend is in the list for this run either way.
  (void)changeState([&](State& s) {
    if (!s.Friends) s.Friends.emplace();
    s.Friends->push_back(nick);
  });
  buildFriends();
  if (View* v = view()) v->setText(Editor::friendNick, "");
  setStatus("Друг добавлен: " + nick);
}

void checkFriendsCommand() {
  setStatus("Проверяю друзей…");
  // The outcome is on the status line; the button has nothing more to do with it.
  startTask([] { (void)checkFriends(); });
}

Error checkFriends() {
  auto resp = friendsOnline();
  if (!resp) {
    setErrorStatus("Ошибка проверки: " + resp.error().text());
    return resp.error();
  }
  // Moved out of the reply, never copied: a copy walks the whole tree.
  auto found = std::make_shared<Json>();
  if (resp->is_object()) {
    if (auto f = resp->find("found"); f != resp->end() && f->is_object()) *found = std::move(*f);
  }
  // The count is taken from the rows the UI thread builds, so it is the number of friends shown
  // online: members that match no friend, or one member matching two friends who differ only
  // in letter case, cannot make it disagree with the green rows.
  uiSync([found] {
    const int online = showPresence(found->is_object() ? found.get() : nullptr);
    setStatus(format("Друзья онлайн: %d из %d", online, static_cast<int>(friendPresence.size())));
  });
  return {};
}

void removeFriendCommand() {
  std::vector<std::string> friends = stateCopy().Friends.value_or(std::vector<std::string>{});
  if (selFriend < 0 || selFriend >= static_cast<int>(friends.size())) return;
  std::string removed = friends[static_cast<std::size_t>(selFriend)];
  int index = selFriend;
  // A failed save is not shown: the friend is gone from the list for this run either way.
  (void)changeState([&](State& s) {
    if (s.Friends && index < static_cast<int>(s.Friends->size())) {
      s.Friends->erase(s.Friends->begin() + index);
    }
  });
  selFriend = 0;
  buildFriends();
  setStatus("Удалён: " + removed);
}

}  // namespace zentar
