// Makes the next writes of the kept configuration copy fail for real, the way each system fails
// them: a file-size limit on POSIX (the disk as good as full), the file held by another program
// with no sharing on Windows. Released when the object goes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace zentar::testing {

struct CopyWriteBlock {
  virtual ~CopyWriteBlock() = default;
};

// Writes of more than `limit` bytes to `path` fail while the block lives. `path` exists.
std::unique_ptr<CopyWriteBlock> blockCopyWrites(const std::string& path, std::size_t limit);

}  // namespace zentar::testing
