// A folder's whole tree as paths and bytes, to show that a failed install left it as it was.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/sandbox.h"

namespace zentar::testing {

// Every file and folder under root: the path relative to it with '/', and the file's bytes
// ("<folder>" for a folder). Hidden files and folders are included.
inline std::map<std::string, std::string> snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  const fs::path base(std::u8string(root.begin(), root.end()));
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(base)) {
    const std::u8string rel = e.path().lexically_relative(base).generic_u8string();
    const std::string key(rel.begin(), rel.end());
    if (e.is_directory()) {
      out[key] = "<folder>";
    } else {
      const std::u8string full = e.path().u8string();
      out[key] = readTestFile(std::string(full.begin(), full.end()));
    }
  }
  return out;
}

}  // namespace zentar::testing
