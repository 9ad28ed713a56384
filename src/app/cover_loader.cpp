#include "app/cover_loader.h"

#include <cstdint>
#include <mutex>

#include "config/config.h"
#include "core/sha256.h"
#include "platform/file.h"
#include "ui/covers.h"
#include "ui/raster.h"
#include "values/covers.h"
#include "values/paths.h"
#include "values/view.h"

namespace zentar {

namespace {

// Names longer than this (before ".jpg") switch to the cut form; well inside Windows' 255 and
// leaving room for a deep executable folder.
constexpr std::size_t kMaxName = 96;

constexpr char kHex[] = "0123456789abcdef";

bool plainByte(unsigned char ch) {
  return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
}

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9: Windows opens the device for any file whose name, up to
// its first dot, is one of these. Only lower-case letters reach this test.
bool reservedDevice(const std::string& s) {
  if (s == "con" || s == "prn" || s == "aux" || s == "nul") return true;
  return s.size() == 4 && (s.compare(0, 3, "com") == 0 || s.compare(0, 3, "lpt") == 0) &&
         s[3] >= '0' && s[3] <= '9';
}

std::string escapeByte(unsigned char ch) { return {'~', kHex[ch >> 4], kHex[ch & 15]}; }

}  // namespace

std::string coverFileName(const std::string& id) {
  std::string name;
  for (unsigned char ch : id)
    name += plainByte(ch) ? std::string(1, static_cast<char>(ch)) : escapeByte(ch);
  if (reservedDevice(name)) name = escapeByte(static_cast<unsigned char>(name[0])) + name.substr(1);
  if (name.size() > kMaxName) {
    // An escape is never split: the cut ends before a '~' that lacks its two digits.
    std::size_t cut = 40;
    if (name[cut - 1] == '~') {
      cut -= 1;
    } else if (name[cut - 2] == '~') {
      cut -= 2;
    }
    name.resize(cut);
    name += "~~";
    for (std::uint8_t b : sha256(id)) name += {kHex[b >> 4], kHex[b & 15]};
  }
  return name + ".jpg";
}

namespace {

// The body of a 200 answer, refused above the cap; anything else is an error.
Result<std::string> fetchCover(const HttpClient& client, const std::string& url) {
  auto res = client.send({"GET", url, "", ""});
  if (!res) return res.error();
  if (res->status != 200) return Error::of("ответ " + std::to_string(res->status));
  if (res->contentLength > static_cast<std::int64_t>(kCoverMaxBytes)) {
    return Error::of("обложка больше 5 МиБ");
  }
  std::string body;
  char buf[16384];
  for (;;) {
    auto n = res->body->read(buf, sizeof buf);
    if (!n) return n.error();
    if (*n == 0) break;
    body.append(buf, *n);
    if (body.size() > kCoverMaxBytes) return Error::of("обложка больше 5 МиБ");
  }
  return body;
}

}  // namespace

void loadCovers(const Json* doc, const HttpClient& client, const std::string& cacheDir) {
  if (!doc) return;
  // A cache that cannot be made or written only costs a new download at the next start.
  (void)makeDir(dirName(cacheDir));
  (void)makeDir(cacheDir);
  const Json* skins = jsonArray(doc, "skins");
  if (!skins) return;
  for (const Json& s : *skins) {
    std::string id = jsonText(&s, "id"), img = jsonText(&s, "img");
    if (id.empty() || img.empty()) continue;
    {
      std::lock_guard lock(coversMu);
      if (covers.count(id)) continue;
    }
    const std::string path = joinPath(cacheDir, coverFileName(id));
    Result<Image> pic = Error::of("нет в кэше");
    if (auto cached = readFile(path)) {
      pic = decodeCover(*cached);
      // A file that is no picture would fail every start: it goes, and the web is asked again.
      if (!pic) removeFile(path);
    }
    if (!pic) {
      auto body = fetchCover(client, img);
      if (!body) continue;
      pic = decodeCover(*body);
      if (!pic) continue;
      (void)writeFileAtomic(path, *body);
    }
    {
      std::lock_guard lock(coversMu);
      covers[id] = swapRB(roundedThumb(*pic));
    }
    changed(part::covers);
  }
}

void loadCovers() { loadCovers(cfg(), httpClient(), joinPath(exeDir, "cache")); }

}  // namespace zentar
