// Checking a downloaded file against the size and SHA-256 digest the administrator published
// for it, before anything is extracted from it or swapped in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace zentar {

// What a download check reports, after the command's own prefix.
inline constexpr const char* kFileCorrupt =
    "файл повреждён при загрузке (контрольная сумма не совпала)";

struct FileDigest {
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// The size and digest of a file, read in pieces (memory stays flat). Errors: the file's open or
// read error, unchanged.
Result<FileDigest> digestFile(const std::string& path);

// How many files digestFile has read in this process: lets a test see that an unchanged folder
// is checked without reading a single file.
std::uint64_t filesDigested();

// The published expectations of a pack, `client` or `launcher` object: `size` when it is a
// non-negative whole JSON number, `sha256` when it is a string. A value of another type counts
// as absent, as every key of the document does.
struct Published {
  std::optional<std::uint64_t> size;
  std::optional<std::string> sha256;
  bool any() const { return size || sha256; }
};
Published publishedOf(const Json* entry);

// Checks `path` against `entry`'s published size and digest; nothing to check is success. On a
// mismatch (or a published digest that is not 64 hex digits, which no file matches) the file
// is removed and the error is kFileCorrupt; when the file cannot be read, it is removed too and
// the read error returned: a download that cannot be checked is not used.
Error verifyFile(const std::string& path, const Json* entry);
Error verifyFile(const std::string& path, const Published& want);

}  // namespace zentar
