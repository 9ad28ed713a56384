// The mod packs' cover thumbnails as the loader stores them and the window's snapshot reads them.
//
// Lock order: the window's snapshot holds mu and takes coversMu inside it; the loader takes
// coversMu alone. Nothing takes mu while holding coversMu.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/image.h"

namespace zentar {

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

}  // namespace zentar
