// The last configuration the launcher fetched, kept beside the profile: a community's site goes
// down far more often than its game servers, and with this copy a start without the site still
// lists the servers and asks them for their state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"
#include "core/json.h"
#include "core/result.h"
#include "platform/sys.h"

namespace zentar {

// The most a copy may hold: a fetched document's limit and room for the wrapper around it. A
// copy past it is neither written nor read.
inline constexpr std::size_t kMaxCfgCopyBytes = kMaxReplyBytes + 256;

struct CfgCopy {
  Json doc;           // the document as fetched: an object, or null (an empty configuration)
  LocalTime fetched;  // local time of the fetch, to the minute
};

// The file's text: {"fetched":"YYYY-MM-DD hh:mm","config":<document>}.
std::string encodeCfgCopy(const Json& doc, const LocalTime& fetched);

// A copy read back under the rules of a fetched document: at most kMaxCfgCopyBytes, nested no
// deeper than the parser allows, "config" an object or null and "fetched" a real date and time.
// Anything else (a damaged, cut, hand-edited or hostile file) is no copy.
std::optional<CfgCopy> decodeCfgCopy(std::string_view text);

// Replaces the copy at `path` as one step (the old copy stays when the write fails). A document
// too large to be kept removes the old copy instead, so that it can never stand in for a newer
// one. Errors: the file system's, or that the document is too large.
Error saveCfgCopy(const std::string& path, const Json& doc, const LocalTime& fetched);

// The copy at `path`; nothing when there is none or it is not a copy as decodeCfgCopy says. A
// file past the size limit is not read at all.
std::optional<CfgCopy> loadCfgCopy(const std::string& path);

// The fetch time as the status line gives it: "17.12 21:04" (day.month hours:minutes).
std::string cfgCopyStamp(const LocalTime& t);

}  // namespace zentar
