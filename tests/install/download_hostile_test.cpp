// Hostile download bodies and what they leave on disk: cut, stalled, endless and overlong
// bodies fail with their error and remove the file; temporary names never collide; a pack or
// client whose profile cannot be saved says so. The web-service cases run natively and under
// Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/client_update.h"
#include "install/download.h"
#include "install/install_world.h"
#include "install/packs.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using testing::makeZip;
using testing::readTestFile;
using testing::TempDir;
using testing::webBase;
using testing::webNamespace;
using testing::webPutRule;
using testing::writeTestFile;

// The tests feed the download code bodies that break off, stall or exceed a limit, then list the
// folder to see what is left. The first group calls dlTo() against the web service, and the second
// hands dlBody() a body from memory. The InstallHostile tests go through installPack() and
// updateClient(), which share the retry pauses and the temporary folder, and also cover temporary
// names, address schemes and a state file that cannot be written. Paths pass through fsPath() so
// that their bytes are taken as UTF-8.
std::filesystem::path fsPath(const std::string& p) {
  return std::filesystem::path(std::u8string(p.begin(), p.end()));
}

// Sorted because a directory iterator gives its entries in no specified order.
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(fsPath(dir))) {
    const std::u8string n = e.path().filename().u8string();
    out.emplace_back(n.begin(), n.end());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DlHostile, FailedBodiesLeaveNothingBehind) {
  struct Case {
    const char* name;
    nlohmann::json rule;
    // Applies only when the server declares no length: the last case declares 3 MiB against a
    // limit of 2 MiB and still arrives whole.
    std::int64_t maxUndeclared;
    std::string error;  // empty: arrives whole
  };
  const std::string mib(1 << 20, 'z');
  // The limit itself is still allowed: two chunks of 1 MiB against 2 << 20 (2097152 bytes) pass, a
  // third fails. Three bytes against a limit of 2 fail too, and there the message gives the limit
  // in bytes instead of MiB.
  const std::vector<Case> cases = {
      {"cut short",
       {{"body", "0123456789"}, {"declaredLength", 100}},
       kDlMaxUndeclared,
       "соединение оборвалось: получено 10 из 100 байт"},
      {"stalled past the stall limit",
       {{"body", std::string(5000, 'x')}, {"stallAfter", 10}, {"stallMs", 60000}},
       kDlMaxUndeclared,
       "превышено время ожидания ответа (0,4 с)"},
      {"no declared length, past the limit",
       {{"body", mib}, {"repeat", 3}, {"chunked", true}},
       2 << 20,
       "файл больше 2 МиБ — скачивание остановлено"},
      {"no declared length, one byte past an odd limit",
       {{"body", "abc"}, {"chunked", true}},
       2,
       "файл больше 2 байт — скачивание остановлено"},
      {"no declared length, exactly the limit",
       {{"body", mib}, {"repeat", 2}, {"chunked", true}},
       2 << 20,
       ""},
      {"a declared length above the limit is no limit",
       {{"body", mib}, {"repeat", 3}},
       2 << 20,
       ""},
  };
  for (const auto& [name, rule, maxUndeclared, error] : cases) {
    TempDir dir;
    const std::string target = dir.file("pack.zip");
    // The target exists beforehand, so an empty folder after a failure means that the earlier
    // content is gone as well, not just the new bytes.
    writeTestFile(target, "прежнее");
    const std::string path = webNamespace() + "/f.zip";
    webPutRule(path, rule.dump());
    // The stall limit is far below the overall 20 seconds, so a body that pauses for 60 seconds
    // after 10 bytes fails with the 0,4 s message.
    HttpClient client({.timeout = 20000ms, .maxRedirects = 10, .stallTimeout = 400ms});
    const Error e = dlTo(client, webBase() + path, target, {}, maxUndeclared);
    if (error.empty()) {
      ASSERT_FALSE(e.failed()) << name << ": " << e.text();
      EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"pack.zip"}) << name;
      continue;
    }
    ASSERT_TRUE(e.failed()) << name;
    EXPECT_EQ(e.text(), error) << name;
    EXPECT_TRUE(namesIn(dir.path()).empty()) << name << ": the file is removed";
  }
}

// A body as a transport hands it over, for what no real server can send over HTTP/1.1: more
// bytes than it declared (the transports stop at the declared length themselves).
class StringBody final : public HttpBody {
 public:
  explicit StringBody(std::string s) : s_(std::move(s)) {}
  Result<std::size_t> read(char* buf, std::size_t n) override {
    // Once everything is handed out this is 0, which tells the reader that the body has ended. For
    // 11 bytes and a buffer of 4, the reads give 4, 4, 3 and then 0.
    const std::size_t k = std::min(n, s_.size() - pos_);
    std::copy_n(s_.data() + pos_, k, buf);
    pos_ += k;
    return k;
  }

 private:
  std::string s_;
  // Never exceeds s_.size(), so the unsigned subtraction in read() cannot wrap.
  std::size_t pos_ = 0;
};

TEST(DlHostile, BodiesPastTheirDeclaredLengthAreRefused) {
  struct Case {
    const char* name;
    std::string body;
    std::int64_t declared;
    std::string error;
  };
  // A declared 0 is a real length and not an unknown one: a single byte is already too much.
  const std::vector<Case> cases = {
      {"one byte more", "0123456789A", 10, "сервер прислал больше данных, чем объявил (10 байт)"},
      {"a body for a declared 0", "x", 0, "сервер прислал больше данных, чем объявил (0 байт)"},
      {"a second buffer more", std::string(300000, 'q'), 131072,
       "сервер прислал больше данных, чем объявил (131072 байт)"},
      {"exactly the declared length", "0123456789", 10, ""},
  };
  for (const auto& [name, body, declared, error] : cases) {
    TempDir dir;
    const std::string target = dir.file("client.zip");
    StringBody b(body);
    std::vector<std::int64_t> seen;
    const Error e =
        dlBody(b, declared, target, [&](std::int64_t got, std::int64_t) { seen.push_back(got); });
    // Holds for the refused bodies too: progress never reports more than was declared, even when
    // more was received.
    for (std::int64_t got : seen) EXPECT_LE(got, declared) << name;
    if (error.empty()) {
      ASSERT_FALSE(e.failed()) << name << ": " << e.text();
      EXPECT_EQ(readTestFile(target), body) << name;
      continue;
    }
    ASSERT_TRUE(e.failed()) << name;
    EXPECT_EQ(e.text(), error) << name;
    EXPECT_TRUE(namesIn(dir.path()).empty()) << name;
  }
}

class InstallHostile : public testing::InstallWorld {};

TEST_F(InstallHostile, TemporaryNamesNeverCollide) {
  std::set<std::string> names;
  // All of these ids give the same readable part, a_b, and one id comes twice, so only what
  // follows the dash can keep the names apart.
  for (const std::string id : {"a/b", "a_b", "a\\b", "a:b", "a/b"}) {
    const std::string p = packTempPath(id);
    EXPECT_EQ(dirName(p), tmp) << id;
    const std::string file = p.substr(tmp.size() + 1);
    EXPECT_EQ(file.rfind("zentar_pack_a_b-", 0), 0u) << file;
    EXPECT_EQ(file.substr(file.size() - 4), ".zip") << file;
    EXPECT_TRUE(names.insert(p).second) << "taken twice: " << p;
  }
  for (int i = 0; i < 3; ++i) {
    // The client name has no id in it, so repeated calls alone must give different names; they go
    // into the same set as the pack names.
    const std::string p = clientTempPath();
    EXPECT_EQ(p.rfind(joinPath(tmp, "zentar_client-"), 0), 0u) << p;
    EXPECT_TRUE(names.insert(p).second) << "taken twice: " << p;
  }
}

TEST_F(InstallHostile, FailedInstallsLeaveNoDownloadBehind) {
  // The pauses between tries are recorded instead of waited out: a cut is tried three more
  // times, by the pack install and by the client update alike; the rest are not tried again.
  std::mutex pausesMu;
  std::vector<std::chrono::milliseconds> pauses;
  setRetryPause([&](std::chrono::milliseconds wait) {
    std::lock_guard lock(pausesMu);
    pauses.push_back(wait);
  });
  // Resets the hook however the test ends, also when an ASSERT returns early. The lambda refers to
  // pauses and pausesMu; declared after them, this object is destroyed first, so the hook is gone
  // before they are.
  struct PauseBack {
    ~PauseBack() { setRetryPause(nullptr); }
  } pauseBack;
  const std::vector<std::chrono::milliseconds> tried(kRetryPauses.begin(), kRetryPauses.end());
  struct Case {
    const char* name;
    nlohmann::json rule;
    std::string error;
    bool retried;
  };
  const std::vector<Case> cases = {
      {"cut short",
       {{"body", "PK"}, {"declaredLength", 1000}},
       "скачивание не удалось: соединение оборвалось: получено 2 из 1000 байт",
       true},
      {"not an archive",
       {{"body", "это не архив"}},
       "архив повреждён: не найден конец центрального каталога",
       false},
      {"404",
       {{"status", 404}, {"body", "нет"}},
       "скачивание не удалось: сервер вернул 404",
       false},
  };
  for (const auto& [name, rule, error, retried] : cases) {
    {
      // The inner block releases the lock before the installs start: the hook takes the same
      // mutex, which is not recursive, so holding it would block the first pause.
      std::lock_guard lock(pausesMu);
      pauses.clear();
    }
    const std::string id = "a/b" + std::string(name);
    testing::webPutRule(ns + "/packs/x.zip", rule.dump());
    // The pack and the client share one address, so a single rule makes both fail in the same way.
    putCfg({{"skins", {{{"id", id}, {"url", "/packs/x.zip"}}}},
            {"client", {{"url", "/packs/x.zip"}, {"version", "9"}}}});
    const Error pack = installPack(id);
    ASSERT_TRUE(pack.failed()) << name;
    EXPECT_EQ(pack.text(), error) << name;
    auto client = updateClient();
    ASSERT_FALSE(client.ok()) << name;
    // The pack install puts its own prefix before a download error, and the client update reports
    // the bare cause. The 404 case thus becomes "сервер вернул 404", while the archive error has
    // no prefix and stays as it is.
    const std::string clientError =
        error.rfind("скачивание не удалось: ", 0) == 0
            ? error.substr(std::string("скачивание не удалось: ").size())
            : error;
    EXPECT_EQ(client.error().text(), clientError) << name;
    EXPECT_TRUE(namesIn(tmp).empty()) << name;
    std::vector<std::chrono::milliseconds> expected;
    // A retried case expects the whole pause list twice, in the order of the two calls; the others
    // expect no pause at all.
    if (retried) {
      expected.insert(expected.end(), tried.begin(), tried.end());  // the pack
      expected.insert(expected.end(), tried.begin(), tried.end());  // the client
    }
    std::lock_guard lock(pausesMu);
    EXPECT_EQ(pauses, expected) << name;
  }
}

TEST_F(InstallHostile, AnUpperCaseSchemeIsAbsolute) {
  const std::string url = serve("/packs/u.zip", makeZip({{.name = "u.txt", .data = "u"}}));
  // Makes sure that substr(7) below cuts off exactly the scheme and its slashes.
  ASSERT_EQ(url.rfind("http://", 0), 0u);
  // Read as relative, the address would be glued to apiBase and answered with 404.
  putCfg({{"skins", {{{"id", "u"}, {"url", "HTTP://" + url.substr(7)}}}}});
  ASSERT_FALSE(installPack("u").failed());
  EXPECT_EQ(readTestFile(cstrike("u.txt")), "u");
}

TEST_F(InstallHostile, AProfileThatCannotBeSavedIsReported) {
  serve("/packs/p.zip", makeZip({{.name = "p.txt", .data = "p"}}));
  putCfg({{"skins", {{{"id", "p"}, {"url", "/packs/p.zip"}}}},
          {"client", {{"url", "/packs/p.zip"}, {"version", "3.0"}}}});
  // The folder in this path was not created, so saving the state fails although the download and
  // the unpacking succeed.
  statePath = dir.file("нет") + "/launcher_state.json";
  const Error pack = installPack("p");
  ASSERT_TRUE(pack.failed());
  EXPECT_EQ(pack.text().rfind(std::string(kPackNotRecorded) + "не удалось создать ", 0), 0u)
      << pack.text();
  EXPECT_EQ(readTestFile(cstrike("p.txt")), "p") << "the files are in place";
  // The state in memory lists the pack even though the save failed, so memory and disk differ
  // after this error.
  EXPECT_EQ(stateCopy().Installed, std::optional<std::vector<std::string>>({"p"}));
  auto client = updateClient();
  ASSERT_FALSE(client.ok());
  // Only the start of the message is compared; what follows "не удалось создать " is left open.
  EXPECT_EQ(client.error().text().rfind(
                "файлы клиента 3.0 установлены, но профиль не сохранён: не удалось создать ", 0),
            0u)
      << client.error().text();
  EXPECT_TRUE(namesIn(tmp).empty());
}

}  // namespace
}  // namespace zentar
