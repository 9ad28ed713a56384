// Files opened for reading at any offset (archives are read from the end backwards and in
// pieces), with UTF-8 paths on every target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace zentar {

// A file (or other byte source) read at explicit offsets. Reads share no file position, so
// several readers of one file do not disturb each other.
class RandomFile {
 public:
  virtual ~RandomFile() = default;

  // Opens an existing file for reading. A folder is refused. The error names the path and the
  // system's reason.
  static Result<std::unique_ptr<RandomFile>> open(const std::string& path);

  // Size in bytes, as it was when the file was opened.
  virtual std::uint64_t size() const = 0;

  // Reads up to n bytes starting at `offset` into buf. Returns how many were read: fewer than n
  // only at the end of the file, 0 at or past it.
  virtual Result<std::size_t> readAt(std::uint64_t offset, char* buf, std::size_t n) = 0;
};

}  // namespace zentar
