// The web service: its base address, the one HTTP client, the local override file
// "launcher.cfg" and the configuration document "launcher.json".
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "platform/http.h"

namespace zentar {

// The built-in web-service origin (a build setting).
extern const char* const kBuiltInApiBase;

// What every request of the launcher says it is: "ZENTAR/<version> (Windows)" or "(Linux)".
extern const std::string kUserAgent;

// The web-service base address, without a trailing slash.
std::string apiBase();
void setApiBase(std::string base);

// The one HTTP client (25-second limit per request, body included; 10 redirects).
const HttpClient& httpClient();

// The JSON object in "launcher.cfg" beside the executable; nothing when the file cannot be
// read or does not hold a JSON object.
std::optional<Json> localCfg();
// Sets apiBase from "launcher.cfg" when its "api_base" is a non-empty text (every trailing
// "/" removed); leaves it unchanged otherwise.
void applyLocalOverride();

// The most a configuration or friends reply may hold: far beyond any real one, so that a reply
// that never ends is refused instead of filling the memory.
inline constexpr std::size_t kMaxReplyBytes = 16 << 20;
// The error for a reply past that size.
extern const char* const kReplyTooLarge;

// Reads a reply's body, refusing it with kReplyTooLarge once it grows past `limit` bytes.
// A read error ends the reply: returned when `keepOnError` is false, otherwise what was read
// is the reply.
Result<std::string> readReply(HttpBody& body, bool keepOnError, std::size_t limit = kMaxReplyBytes);

// Fetches and parses apiBase + "/launcher/launcher.json" (after applying the override).
// Errors are the transport's or the parser's, unchanged. The literal null parses to a null
// document, which every reader treats as empty.
Result<Json> fetchCfg(const HttpClient& client = httpClient());

// The configuration fetched at start: published once, never changed afterwards. Readers get
// nullptr until then.
const Json* cfg();
void publishCfg(Json doc);

// A download address from the document: one that does not begin with "http" (in any letter
// case: schemes are case-insensitive) is relative and is glued to apiBase as it stands.
std::string resolveUrl(const std::string& url);

}  // namespace zentar
