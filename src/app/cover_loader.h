// The covers' loader: each pack's cover fetched once per run (from the cache folder beside the
// executable, or from the web), checked, and stored as a thumbnail for the mods list.
#pragma once

#include <string>

#include "core/json.h"
#include "platform/http.h"

namespace zentar {

// The cache file name of a pack id: the id itself plus ".jpg" when it consists of lower-case
// ASCII letters, digits, '-' and '_' only and is no reserved device name; otherwise every other
// byte written as "~XX" (hex), a reserved device name's first letter escaped the same way, and a
// name that would grow too long cut and ended with "~~" and the SHA-256 of the id. The mapping is
// one-to-one, uses no character Windows refuses, never ends in a dot or space and has no case
// to fold, so every id lands as its own plain file directly inside the cache folder.
std::string coverFileName(const std::string& id);

// The loader over a document's "skins": for each pack with an id and an image address not yet
// in covers, the cache file (a file that does not decode is removed and fetched again), or else
// a GET of the address as written. Only a 200 answer of at most 5 MiB whose bytes decode is
// stored, in the cache and in covers; anything else leaves the placeholder and no file. The
// covers' change is announced after each stored thumbnail. Background thread.
void loadCovers(const Json* doc, const HttpClient& client, const std::string& cacheDir);
// The launcher's loader: cfg, httpClient and the folder "cache" beside the executable.
void loadCovers();

}  // namespace zentar
