#include "config/friends.h"

#include "app/values/state.h"
#include "app/values/view.h"
#include "config/config.h"
#include "core/json_text.h"
#include "core/unicode.h"

namespace zentar {

std::vector<std::string> friendRows;
int selFriend = 0;

std::string friendsRequestBody(const std::vector<std::string>& nicks) {
  std::string body = "{\"act\":\"friends_online\",\"nicks\":[";
  for (std::size_t i = 0; i < nicks.size(); ++i) {
    if (i) body += ',';
    appendJsonString(body, nicks[i]);
  }
  body += "]}";
  return body;
}

Result<Json> friendsOnline(const HttpClient& client) {
  std::vector<std::string> nicks = stateCopy().Friends.value_or(std::vector<std::string>{});
  if (nicks.empty()) return Json{{"found", Json::object()}};
  HttpRequest req;
  req.method = "POST";
  req.url = apiBase() + "/api/launcher";
  req.contentType = "application/json";
  req.body = friendsRequestBody(nicks);
  auto resp = client.send(req);
  if (!resp) return resp.error();
  // A broken body is not reported as such: whatever arrived is parsed.
  auto text = readReply(*resp->body, /*keepOnError=*/true);
  if (!text) return text.error();
  return parseJsonObject(*text);
}

Result<Json> friendsOnline() { return friendsOnline(httpClient()); }

std::vector<std::string> presenceRows(const std::vector<std::string>& friends, const Json* found) {
  std::vector<std::string> rows;
  rows.reserve(friends.size());
  for (const auto& nick : friends) {
    const Json* member = nullptr;
    if (found && found->is_object()) {
      auto it = found->find(toLowerUtf8(nick));
      if (it != found->end()) member = &*it;
    }
    if (member) {
      rows.push_back("✓ " + nick + " — " + jsonText(member, "server"));
    } else {
      rows.push_back("  " + nick + " — не в сети");
    }
  }
  return rows;
}

int foundCount(const Json* found) {
  return found && found->is_object() ? static_cast<int>(found->size()) : 0;
}

void buildFriends() {
  friendRows = stateCopy().Friends.value_or(std::vector<std::string>{});
  repaint(Widget::friendList);
}

void showPresence(const Json* found) {
  friendRows = presenceRows(stateCopy().Friends.value_or(std::vector<std::string>{}), found);
  repaint(Widget::friendList);
}

}  // namespace zentar
