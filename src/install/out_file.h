// A file written from the start, for the install subsystem's downloads and extraction, and the
// few file steps around it, with UTF-8 paths and Russian error texts on every target.
#pragma once

#include <cstddef>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zentar::install {

// A stream read a piece at a time: up to n bytes into buf, how many came, 0 at its end. Both an
// HTTP body and a ZIP entry read this way.
using ChunkSource = std::function<Result<std::size_t>(char* buf, std::size_t n)>;

class OutFile {
 public:
  // Creates the file or truncates it. Errors: "не удалось создать <path>: <reason>".
  static Result<OutFile> create(const std::string& path);
  // Opens the file for writing after what it holds (created when missing): a partial download
  // carried on. Errors: as create's.
  static Result<OutFile> append(const std::string& path);
  // Errors: "не удалось записать <path>: <reason>".
  Error write(const char* data, std::size_t n);
  // Copies `source` into the file through `buf` until the source ends, calling `written` (when
  // set) with each chunk's size once it is written: the one copy loop of downloads and
  // extraction. A read or write failure closes the file (keeping what was written) and is
  // returned unchanged; at the source's end the file stays open for close().
  Error copyFrom(const ChunkSource& source, std::vector<char>& buf,
                 const std::function<void(std::size_t)>& written = {});
  // Flushes and closes; the same error as write when the last bytes cannot be stored.
  Error close();

 private:
  static Result<OutFile> open(const std::string& path, bool append);
  std::string path_;
  std::ofstream f_;
};

// Moves `from` over `to`, replacing a file that is there (platform/file.h's replaceFile: tried
// again for a moment while another program holds a file). Errors: "не удалось заменить <to>:
// <reason>".
Error moveOver(const std::string& from, const std::string& to);

}  // namespace zentar::install
