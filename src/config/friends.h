// Friends presence: which of the profile's friends play on the project's servers now, as the
// friends list shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/http.h"

namespace zentar {

// What the launcher knows of one friend of the profile: whether the last check found them
// playing, and where.
struct FriendPresence {
  std::string nick;
  std::string server;  // the reply's server text when online, else empty
  bool online = false;
  bool asked = false;  // a check answered since the list was last built
};

// One per friend of the profile, in its order. UI thread only.
extern std::vector<FriendPresence> friendPresence;
// Selected row of the friends list. UI thread only.
extern int selFriend;

// The request body: {"act":"friends_online","nicks":[...]}, compact, HTML-safe escapes.
std::string friendsRequestBody(const std::vector<std::string>& nicks);

// Asks the web service which friends are online. Returns the response object (a null value
// when the service answered the literal null); with no friends, {"found":{}} without a request.
// A reply with a "found" object is used whatever its HTTP status; a status of 400 or more
// without one is an error (serviceErrorText), whether or not its body is JSON.
Result<Json> friendsOnline(const HttpClient& client);
// "сервис ответил 500", followed by " — " and the reply's own "error" text when it has one
// (on one line, at most 120 characters).
std::string serviceErrorText(int status, const Json* reply);
Result<Json> friendsOnline();

// The friends as a check's `found` (keyed by the lower-cased nickname) tells of them: online on
// the reply's "server" text, or away.
std::vector<FriendPresence> presence(const std::vector<std::string>& friends, const Json* found);
// The server of the configuration document `doc` ("servers") that a presence reply's server text
// names: the first whose "name" equals it (letter case and surrounding blanks aside), else the
// first whose "ip" equals it or stands in it as a whole word ("… 10.0.0.1:27015 …"); −1 for none.
int serverNamed(const Json* doc, std::string_view text);

// Every friend of the profile, not yet asked about; announces the friends' change. UI thread.
void buildFriends();
// The friends as a check's `found` tells of them; announces the friends' change. Returns how
// many are online. UI thread.
int showPresence(const Json* found);
// How many of `friends` are online.
int onlineCount(const std::vector<FriendPresence>& friends);

}  // namespace zentar
