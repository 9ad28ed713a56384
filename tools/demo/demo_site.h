// The demo site's pack covers: small pictures drawn from code (JPEG and PNG, the two kinds the
// launcher reads), and the demo's "launcher.json" pointed at them with the service's own address.
#pragma once

#include <string>
#include <vector>

namespace zentar::tools {

// One pack's cover: the pack id in the demo's "launcher.json" and the file under "covers/".
struct DemoCover {
  std::string id;
  std::string file;  // ".jpg" or ".png": the picture is encoded in that kind
};

// The covers, one per demo pack.
const std::vector<DemoCover>& demoCovers();

// The encoded picture of one cover (320 × 176, the list's thumbnail shape at four times its
// size), the same bytes on every run; empty when `cover` is not one of demoCovers().
std::string coverBytes(const DemoCover& cover);

// Writes every cover into `siteDir`/covers/ and gives each pack of `siteDir`/launcher/
// launcher.json its "img": `base` (the service's origin, such as "http://127.0.0.1:8123") +
// "/covers/" + the file. The launcher loads covers from "img" as it stands, never resolved
// against its web-service address, so the address is absolute and carries the demo's port,
// which changes between runs. The document's other members keep their order and values. The
// problem in Russian, or "" when all was written.
std::string makeDemoSite(const std::string& siteDir, const std::string& base);

}  // namespace zentar::tools
