#include "ui/covers.h"

#include <array>
#include <cstdint>

#include "app/values/paths.h"
#include "app/values/view.h"
#include "config/config.h"
#include "platform/file.h"
#include "ui/palette.h"
#include "ui/picture.h"

namespace zentar {

std::map<std::string, Thumb> covers;
std::mutex coversMu;

namespace {

// Names longer than this (before ".jpg") switch to the cut form; well inside Windows' 255 and
// leaving room for a deep executable folder.
constexpr std::size_t kMaxName = 96;

// A compact SHA-256, only to tell long ids apart in their cut file names.
std::array<std::uint8_t, 32> sha256(std::string_view data) {
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string m(data);
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  m.push_back(static_cast<char>(0x80));
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 7; i >= 0; --i) m.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t off = 0; off < m.size(); off += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      const auto* p = reinterpret_cast<const unsigned char*>(m.data() + off + 4 * i);
      w[i] = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
             (std::uint32_t{p[2]} << 8) | p[3];
    }
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t t1 =
          hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
      std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
  }
  std::array<std::uint8_t, 32> out{};
  for (int i = 0; i < 32; ++i)
    out[static_cast<std::size_t>(i)] = (h[i / 4] >> (24 - 8 * (i % 4))) & 0xFF;
  return out;
}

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

Result<Image> decodeCover(std::string_view bytes) {
  auto size = pictureSize(bytes);
  if (!size) return size.error();
  if (size->w <= 0 || size->h <= 0 || size->w > kCoverMaxSide || size->h > kCoverMaxSide) {
    return Error::of("обложка больше " + std::to_string(kCoverMaxSide) + "×" +
                     std::to_string(kCoverMaxSide));
  }
  return decodePicture(bytes, kCoverMaxSide);
}

Image roundedThumb(const Image& picture) {
  Image t = scaleCR(picture, kThumbW, kThumbH);
  if (t.width() != kThumbW || t.height() != kThumbH) t = Image(kThumbW, kThumbH);
  Mask m = maskRR(kThumbW, kThumbH, 8);
  // RGBA order here: red first.
  const std::uint8_t s[3] = {0x16, 0x18, 0x1C};
  for (int y = 0; y < kThumbH; ++y) {
    for (int x = 0; x < kThumbW; ++x) {
      unsigned a = m.at(x, y);
      if (a == 255) continue;
      std::uint8_t* p = t.at(x, y);
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<std::uint8_t>((p[k] * a + s[k] * (255 - a)) / 255);
    }
  }
  return t;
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
    repaint(Widget::modList);
  }
}

void loadCovers() { loadCovers(cfg(), httpClient(), joinPath(exeDir, "cache")); }

}  // namespace zentar
