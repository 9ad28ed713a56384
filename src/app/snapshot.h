// The window's snapshot of the shared values: the rows it shows derived from the configuration,
// the statuses, the profile and the presence answer, taken under one short hold of mu. The only
// place the painted widgets' data is read from the shared values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/json.h"
#include "monitor/refresh.h"
#include "ui/shown.h"

namespace zentar {

// The server card's value while it is open. Guarded by mu.
extern ServerCardValue serverCard;

// The rows of the configuration's "servers" with their last statuses. Callers hold mu.
std::vector<rowT> serverRows(const Json* doc, const std::map<std::string, ServerStatus>& st);

// The status line about the main server (the first one marked "main" with an address, else the
// first). Callers hold mu.
std::string bannerStatus(const Json* doc, const std::map<std::string, ServerStatus>& st);

// The packs of the configuration's "skins", installed by the profile's list of ids alone (a name
// says nothing of it), with the covers stored so far. Takes coversMu; callers hold mu.
std::vector<PackRow> packRows(const Json* doc, const std::vector<std::string>& installed);

// The right-hand text of the bottom bar: "ЗЕНТАР v" + version + " · " + the site's domain.
std::string versionText();

// Takes the parts asked for (part:: bits) from the shared values under one hold of mu (and
// coversMu inside it, in the covers' lock order); the page and the install button's state are
// the window's to fill in. UI thread, as the rows and selections are the UI thread's.
Shown takeShown(unsigned parts = part::all);

}  // namespace zentar
