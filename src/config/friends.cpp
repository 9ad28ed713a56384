#include "config/friends.h"

#include <algorithm>

#include "config/config.h"
#include "core/json_text.h"
#include "core/unicode.h"
#include "values/state.h"
#include "values/view.h"

namespace zentar {

std::vector<FriendPresence> friendPresence;
int selFriend = 0;

namespace {

// The most of a service's own error text the status line repeats, in characters.
constexpr std::size_t kServiceErrorMax = 120;

// `text` as one line of at most `max` characters: control characters become spaces, invalid
// bytes U+FFFD, and a longer text ends in "…".
std::string oneLine(std::string_view text, std::size_t max) {
  std::string out;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Rune r = decodeRune(text, pos);
    pos += r.len;
    if (count == max) {
      out += "…";
      break;
    }
    appendRune(out, r.cp < 0x20 || (r.cp >= 0x7f && r.cp < 0xa0) ? U' ' : r.cp);
    ++count;
  }
  return out;
}

}  // namespace

std::string friendsRequestBody(const std::vector<std::string>& nicks) {
  std::string body = "{\"act\":\"friends_online\",\"nicks\":[";
  for (std::size_t i = 0; i < nicks.size(); ++i) {
    if (i) body += ',';
    appendJsonString(body, nicks[i]);
  }
  body += "]}";
  return body;
}

std::string serviceErrorText(int status, const Json* reply) {
  std::string text = "сервис ответил " + std::to_string(status);
  const std::string said = trimSpace(oneLine(jsonText(reply, "error"), kServiceErrorMax));
  if (!said.empty()) text += " — " + said;
  return text;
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
  auto doc = parseJsonObject(*text);
  if (resp->status < 400) return doc;
  // A reply that carries the presence is used whatever its status; an error status without it
  // is the service failing, which must not read as "nobody online".
  if (doc && jsonObject(&*doc, "found")) return doc;
  return Error::of(serviceErrorText(resp->status, doc ? &*doc : nullptr));
}

Result<Json> friendsOnline() { return friendsOnline(httpClient()); }

std::vector<FriendPresence> presence(const std::vector<std::string>& friends, const Json* found) {
  std::vector<FriendPresence> out;
  out.reserve(friends.size());
  for (const auto& nick : friends) {
    FriendPresence f;
    f.nick = nick;
    f.asked = true;
    if (found && found->is_object()) {
      auto it = found->find(toLowerUtf8(nick));
      if (it != found->end()) {
        f.online = true;
        f.server = jsonText(&*it, "server");
      }
    }
    out.push_back(std::move(f));
  }
  return out;
}

namespace {

bool wordChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == ':' || c == '-' || c == '_';
}

// `word` stands in `text` with no address character right before or after it.
bool holdsWord(std::string_view text, std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if ((at == 0 || !wordChar(text[at - 1])) && (end == text.size() || !wordChar(text[end]))) {
      return true;
    }
  }
  return false;
}

}  // namespace

int serverNamed(const Json* doc, std::string_view text) {
  const Json* servers = jsonArray(doc, "servers");
  const std::string want = toLowerUtf8(trimSpace(std::string(text)));
  if (!servers || want.empty()) return -1;
  for (std::size_t i = 0; i < servers->size(); ++i) {
    const std::string name = toLowerUtf8(trimSpace(jsonText(&(*servers)[i], "name")));
    if (!name.empty() && name == want) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < servers->size(); ++i) {
    const std::string ip = trimSpace(jsonText(&(*servers)[i], "ip"));
    if (!ip.empty() && (ip == trimSpace(std::string(text)) || holdsWord(text, ip))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void buildFriends() {
  friendPresence.clear();
  for (const std::string& nick : stateCopy().Friends.value_or(std::vector<std::string>{})) {
    friendPresence.push_back({nick, {}, false, false});
  }
  changed(part::friends);
}

int onlineCount(const std::vector<FriendPresence>& friends) {
  return static_cast<int>(std::count_if(friends.begin(), friends.end(),
                                        [](const FriendPresence& f) { return f.online; }));
}

int showPresence(const Json* found) {
  friendPresence = presence(stateCopy().Friends.value_or(std::vector<std::string>{}), found);
  changed(part::friends);
  return onlineCount(friendPresence);
}

}  // namespace zentar
