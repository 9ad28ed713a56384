// The protocol registration with the real `reg` of Windows (under Wine): the values it leaves
// in the current user's registry, read back with `reg query`.
#include "game/protocol.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/unicode.h"
#include "platform/process.h"
#include "platform/sys.h"

namespace zentar {
namespace {

const char* kKey = "HKCU\\Software\\Classes\\cs16";

// The data of the one REG_SZ value `reg query` printed; nothing when it printed none.
std::optional<std::string> queryValue(const std::vector<std::string>& args) {
  auto r = runCapture("reg", args);
  if (!r || r->status != 0) return std::nullopt;
  for (std::size_t pos = 0; pos < r->out.size();) {
    std::size_t nl = r->out.find('\n', pos);
    std::string line = r->out.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? r->out.size() : nl + 1;
    std::size_t at = line.find("REG_SZ");
    if (at == std::string::npos) continue;
    std::string data = line.substr(at + 6);
    while (!data.empty() && (data.back() == '\r' || data.back() == '\n')) data.pop_back();
    // reg separates the columns with four spaces; an empty value leaves just those.
    return data.size() >= 4 ? data.substr(4) : trimSpace(data);
  }
  return std::nullopt;
}

class RealRegistry : public ::testing::Test {
 protected:
  void SetUp() override { (void)runProcess("reg", {"delete", kKey, "/f"}); }
  void TearDown() override { (void)runProcess("reg", {"delete", kKey, "/f"}); }
};

TEST_F(RealRegistry, ThreeValuesForTheCurrentUser) {
  ASSERT_FALSE(queryValue({"query", kKey, "/ve"}).has_value());  // a clean start
  Error err = registerProtocol();
  ASSERT_FALSE(err.failed()) << err.text();
  const std::string exe = exePath().value_or("");
  EXPECT_EQ(queryValue({"query", kKey, "/ve"}), "URL:CS16 Launcher");
  EXPECT_EQ(queryValue({"query", kKey, "/v", "URL Protocol"}), "");
  EXPECT_EQ(queryValue({"query", std::string(kKey) + "\\shell\\open\\command", "/ve"}),
            "\"" + exe + "\" \"%1\"");
}

TEST_F(RealRegistry, QuotedPathWithSpacesSurvivesTheCommandLine) {
  // Registering again overwrites: the last executable wins.
  ASSERT_FALSE(registerProtocolFor("C:\\Program Files\\Old Launcher\\zentar.exe").failed());
  const std::string exe = "C:\\Program Files (x86)\\Zentar Launcher\\zentar.exe";
  ASSERT_FALSE(registerProtocolFor(exe).failed());
  EXPECT_EQ(queryValue({"query", std::string(kKey) + "\\shell\\open\\command", "/ve"}),
            "\"C:\\Program Files (x86)\\Zentar Launcher\\zentar.exe\" \"%1\"");
}

TEST_F(RealRegistry, AFailingRegStopsWithItsExitStatus) {
  // reg refuses a key of a hive that does not exist, with exit status 1.
  Error err = registerProtocol([](const std::vector<std::string>& args) {
    std::vector<std::string> broken = args;
    broken[1] = "HKXX\\Software\\Classes\\cs16";
    return runProcess("reg", broken);
  });
  ASSERT_TRUE(err.failed());
  EXPECT_EQ(err.text(), "reg: код завершения 1");
  EXPECT_FALSE(queryValue({"query", kKey, "/ve"}).has_value());
}

}  // namespace
}  // namespace zentar
