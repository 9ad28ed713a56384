// Friends presence: which of the profile's friends play on the project's servers now, and the
// row texts of the friends list.
#pragma once

#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "platform/http.h"

namespace zentar {

// Row texts of the friends list, one per friend. UI thread only.
extern std::vector<std::string> friendRows;
// Selected row of the friends list. UI thread only.
extern int selFriend;

// The request body: {"act":"friends_online","nicks":[...]}, compact, HTML-safe escapes.
std::string friendsRequestBody(const std::vector<std::string>& nicks);

// Asks the web service which friends are online. Returns the response object (a null value
// when the service answered the literal null); with no friends, {"found":{}} without a request.
Result<Json> friendsOnline(const HttpClient& client);
Result<Json> friendsOnline();

// Rows for the friends: "✓ nick — server" for those in `found` (keyed by the lower-cased
// nickname), "  nick — не в сети" for the others.
std::vector<std::string> presenceRows(const std::vector<std::string>& friends, const Json* found);
// Members of `found` (0 when there is none).
int foundCount(const Json* found);

// Every friend as a plain row; repaints the list. UI thread.
void buildFriends();
// Online and offline rows from a check's `found`; repaints the list. UI thread.
void showPresence(const Json* found);

}  // namespace zentar
