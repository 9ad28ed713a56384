// A file written from the start, for the install subsystem's downloads and extraction, and the
// few file steps around it, with UTF-8 paths and Russian error texts on every target.
#pragma once

#include <fstream>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zentar::install {

class OutFile {
 public:
  // Creates the file or truncates it. Errors: "не удалось создать <path>: <reason>".
  static Result<OutFile> create(const std::string& path);
  // Errors: "не удалось записать <path>: <reason>".
  Error write(const char* data, std::size_t n);
  // Flushes and closes; the same error as write when the last bytes cannot be stored.
  Error close();

 private:
  std::string path_;
  std::ofstream f_;
};

// Moves `from` over `to`, replacing a file that is there. Errors: "не удалось заменить <to>:
// <reason>".
Error moveOver(const std::string& from, const std::string& to);

// Creates a folder and every missing folder above it, each with permission bits 0755.
// Failures are not reported: the write that needs the folder reports them.
void makeDirs(const std::string& path);

// The path exists and is a folder.
bool isFolder(const std::string& path);

// The path made absolute against the current folder (lexically; unchanged when that fails).
std::string absolutePath(const std::string& path);

// Removes a file; false when it cannot.
bool removePath(const std::string& path);

}  // namespace zentar::install
