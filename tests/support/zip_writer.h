// A tiny ZIP writer for tests: archives with names that real tools refuse to write
// ("..\evil.dll", "C:\x", "a:b", a folder name ending in a backslash), chosen methods and
// deliberate lies in the headers, built in memory so the same tests run natively and under Wine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentar::testing {

struct ZipItem {
  std::string name;  // stored exactly as given
  std::string data;
  bool deflate = false;                          // method 8 (raw deflate by zlib) instead of 0
  std::uint16_t madeBy = 0x031E;                 // host Unix, version 3.0
  std::uint32_t externalAttrs = 0100644u << 16;  // a regular file, rw-r--r--
  std::optional<std::uint32_t> crc{};            // a stored CRC-32 other than the data's
  std::optional<std::uint64_t> size{};           // a stored uncompressed size other than the data's
  std::uint16_t method = 0xFFFF;                 // overrides the method field when not 0xFFFF
};

// Folder attributes: a Unix folder (S_IFDIR) with the MS-DOS directory bit.
inline constexpr std::uint32_t kFolderAttrs = (040755u << 16) | 0x10;
// A Unix symbolic link (S_IFLNK).
inline constexpr std::uint32_t kLinkAttrs = 0120777u << 16;

// The archive's bytes: local headers with data, the central directory and its end record.
std::string makeZip(const std::vector<ZipItem>& items);

}  // namespace zentar::testing
