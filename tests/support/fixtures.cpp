#include "support/fixtures.h"

#include "platform/file.h"
#include "platform/sys.h"

namespace zentar::testing {

std::string installFixture(const std::string& name) {
  std::string path = dirName(dirName(dirName(dirName(exePath().value_or("")))));
  for (const char* part : {"tests", "install", "fixtures"}) path = joinPath(path, part);
  return joinPath(path, name);
}

std::string sigFixture(const std::string& name) { return joinPath(installFixture("sig"), name); }

std::string signedPayload() {
  std::string s(150000, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * i + 7 * i + 13) % 251);
  return s;
}

}  // namespace zentar::testing
