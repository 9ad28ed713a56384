// Mod pack covers: fetched once per run (from the cache folder beside the executable, or from
// the web), checked, and turned into small rounded thumbnails for the mods list.
//
// Lock order: the window's snapshot holds mu and takes coversMu inside it; the loader takes
// coversMu alone. Nothing takes mu while holding coversMu.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "platform/http.h"
#include "ui/raster.h"

namespace zentar {

inline constexpr int kThumbW = 76, kThumbH = 42;
// Bodies above this are refused whole.
inline constexpr std::size_t kCoverMaxBytes = 5u * 1024 * 1024;
// Pictures wider or higher than this are refused from their header, before decoding.
inline constexpr int kCoverMaxSide = 4096;

// A stored thumbnail: immutable and shared, so a snapshot of the window holds it without copying
// its pixels and a paint needs no lock to draw it. Made from an Image, read as one.
class Thumb {
 public:
  Thumb() : img_(std::make_shared<const Image>()) {}
  Thumb(Image img) : img_(std::make_shared<const Image>(std::move(img))) {}  // NOLINT: implicit
  operator const Image&() const { return *img_; }                            // NOLINT: implicit
  const Image& image() const { return *img_; }
  const std::shared_ptr<const Image>& shared() const { return img_; }

 private:
  std::shared_ptr<const Image> img_;
};

// Pack id -> its thumbnail (76×42, working order). Guarded by coversMu.
extern std::map<std::string, Thumb> covers;
extern std::mutex coversMu;

// The cache file name of a pack id: the id itself plus ".jpg" when it consists of lower-case
// ASCII letters, digits, '-' and '_' only and is no reserved device name; otherwise every other
// byte written as "~XX" (hex), a reserved device name's first letter escaped the same way, and a
// name that would grow too long cut and ended with "~~" and the SHA-256 of the id. The mapping is
// one-to-one, uses no character Windows refuses, never ends in a dot or space and has no case
// to fold, so every id lands as its own plain file directly inside the cache folder.
std::string coverFileName(const std::string& id);

// A cover's bytes decoded (RGBA): refused when the header declares more than 4096 pixels on a
// side (nothing is decoded then) or when the bytes are not a whole JPEG or PNG.
Result<Image> decodeCover(std::string_view bytes);

// The 76×42 thumbnail of a decoded picture (RGBA in, RGBA out): stretched with a Catmull-Rom
// kernel, its corners outside a radius-8 rounded shape blended towards colSurface.
Image roundedThumb(const Image& picture);

// The loader over a document's "skins": for each pack with an id and an image address not yet
// in covers, the cache file (a file that does not decode is removed and fetched again), or else
// a GET of the address as written. Only a 200 answer of at most 5 MiB whose bytes decode is
// stored, in the cache and in covers; anything else leaves the placeholder and no file. The list
// is repainted after each stored thumbnail. Background thread.
void loadCovers(const Json* doc, const HttpClient& client, const std::string& cacheDir);
// The launcher's loader: cfg, httpClient and the folder "cache" beside the executable.
void loadCovers();

}  // namespace zentar
