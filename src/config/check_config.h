// The administrator's check of a "launcher.json": every place where the launcher would silently
// read less than the author meant (a value of the wrong type counts as absent, a relative address
// without its leading slash goes astray, a server without a port is never queried), listed with
// its JSON path and a Russian explanation. Pure functions: zentar-cli check-config fetches and
// prints, and checks the covers' pictures itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace zentar {

struct ConfigProblem {
  bool error = true;  // false: a warning (the document works, but probably not as meant)
  std::string path;   // "servers[2].ip"; "" for the document as a whole
  std::string text;   // Russian, what the launcher will do with it
};

// Every problem of a parsed document, in document order.
std::vector<ConfigProblem> checkConfig(const Json& doc);

// The same for the document's text, beginning with the problems that keep it from parsing at all
// (a byte-order mark, broken JSON, a top level that is not an object).
std::vector<ConfigProblem> checkConfigText(std::string_view text);

// The pack covers of a document that the launcher would try to load: (JSON path, address) of
// every "img" that is a non-empty string.
std::vector<std::pair<std::string, std::string>> coverAddresses(const Json& doc);

// Whether a "launcher.version" is newer than `running`: both are dotted numbers ("1.4.10"),
// compared number by number, a missing part counting as 0. A version that is not of that form
// is never newer.
bool versionNewer(std::string_view candidate, std::string_view running);

// The status line's notice when the document names a launcher build newer than `running`, or
// nothing.
std::optional<std::string> launcherUpdateNotice(const Json* doc, std::string_view running);

}  // namespace zentar
