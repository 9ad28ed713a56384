// Friends presence: which of the profile's friends play on the project's servers now, and the
// row texts of the friends list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/http.h"

namespace zentar {

// Row texts of the friends list, one per friend. UI thread only.
extern std::vector<std::string> friendRows;
// The server text of each row's friend, empty for a friend not in the game. UI thread only.
extern std::vector<std::string> friendServers;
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

// Rows for the friends: "✓ nick — server" for those in `found` (keyed by the lower-cased
// nickname), "  nick — не в сети" for the others.
std::vector<std::string> presenceRows(const std::vector<std::string>& friends, const Json* found);
// The server each friend plays on, by the same rule: the reply's "server" text for those in
// `found`, empty for the others.
std::vector<std::string> presenceServers(const std::vector<std::string>& friends,
                                         const Json* found);
// The server of the configuration document `doc` ("servers") that a presence reply's server text
// names: the first whose "name" equals it (letter case and surrounding blanks aside), else the
// first whose "ip" equals it or stands in it as a whole word ("… 10.0.0.1:27015 …"); −1 for none.
int serverNamed(const Json* doc, std::string_view text);

// Every friend as a plain row; repaints the list. UI thread.
void buildFriends();
// Online and offline rows from a check's `found`; repaints the list. Returns the number of
// rows made online. UI thread.
int showPresence(const Json* found);
// The rows of `rows` in the online form.
int onlineRows(const std::vector<std::string>& rows);

}  // namespace zentar
