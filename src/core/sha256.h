// SHA-256, fed in pieces: file digests for downloads and the client manifest, and short tags.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentar {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256() { reset(); }
  void reset();
  // Adds bytes; any number of calls, of any size.
  void update(const void* data, std::size_t size);
  void update(std::string_view data) { update(data.data(), data.size()); }
  // The digest of everything added since the last reset; the object is reset afterwards.
  Digest finish();

 private:
  void block(const std::uint8_t* p);
  std::uint32_t h_[8];
  std::uint8_t buf_[64];
  std::size_t used_ = 0;
  std::uint64_t total_ = 0;
};

// The digest of `data` in one call.
Sha256::Digest sha256(std::string_view data);

// 64 lower-case hexadecimal digits.
std::string sha256Hex(const Sha256::Digest& d);

// Whether `s` is 64 hexadecimal digits (either letter case), the form a published digest takes.
bool isSha256Hex(std::string_view s);

}  // namespace zentar
