/*
 * Gives tests their file paths and their fixed byte content. Fixture paths are built on
 * sourceDir(), asked anew on each call, while the two generators compute every byte from its index
 * and need no data file.
 */
#include "support/fixtures.h"

#include <algorithm>

#include "platform/file.h"
#include "platform/sys.h"

#ifndef ZENTAR_SOURCE_DIR
#error "the test build must define ZENTAR_SOURCE_DIR (tests/CMakeLists.txt does)"
#endif

namespace zentar::testing {

std::string sourceDir() {
  // An empty variable counts as unset.
  if (auto dir = getEnv("ZENTAR_TEST_SOURCE"); dir && !dir->empty()) return *dir;
  std::string dir = ZENTAR_SOURCE_DIR;
#ifdef _WIN32
  // Cross-built on Linux: the tree's Linux path, as Wine shows it on the Z: drive.
  if (!dir.empty() && dir.front() == '/') {
    // For example, /src/z becomes \src\z and then Z:\src\z.
    std::replace(dir.begin(), dir.end(), '/', '\\');
    dir = "Z:" + dir;
  }
#endif
  return dir;
}

std::string installFixture(const std::string& name) {
  std::string path = sourceDir();
  for (const char* part : {"tests", "install", "fixtures"}) path = joinPath(path, part);
  return joinPath(path, name);
}

std::string sigFixture(const std::string& name) { return joinPath(installFixture("sig"), name); }

std::string signedPayload() {
  std::string s(150000, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * i + 7 * i + 13) % 251);
  return s;
}

// Byte i is bits 11 to 18 of a 64-bit sum: i = 0 with seed 11 gives 445533 >> 11 = 217.
std::string noise(std::size_t n, std::uint64_t seed) {
  std::string s(n, '\0');
  for (std::uint64_t i = 0; i < n; ++i) {
    s[i] = static_cast<char>(((i * 2654435761u + seed * 40503u) >> 11) & 0xFF);
  }
  return s;
}

}  // namespace zentar::testing
