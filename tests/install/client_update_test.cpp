// The client update end to end against the local web service, in a sandboxed game folder.
#include "install/client_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "install/install_world.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

// The tests publish a configuration and an archive on the local web service, record a version in
// the state and call updateClient(). They then compare the returned version or error with the
// recorded version, the files in the game folder and the requests the service saw. An update goes
// ahead when the published version differs from the recorded one, and a successful one records the
// new version. The last test runs two updates at once, with a thread for the first.
bool folderEmpty(const std::string& dir) {
  return std::filesystem::is_empty(std::filesystem::path(std::u8string(dir.begin(), dir.end())));
}

using testing::makeZip;
using testing::readTestFile;
using testing::webRequests;
using testing::writeTestFile;

class ClientUpdate : public testing::InstallWorld {
 protected:
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  void setVersion(const std::string& v) {
    ASSERT_FALSE(changeState([&](State& s) { s.ClientVersion = v; }).failed());
  }
};

TEST_F(ClientUpdate, InstallsThePublishedBuildOverCstrike) {
  serve("/client/build.zip",
        makeZip({{.name = "cl_dlls/client.dll", .data = "клиент", .deflate = true},
                 {.name = "userconfig.cfg", .data = "из сборки"}}));
  putCfg({{"client", {{"url", "/client/build.zip"}, {"version", "2.1"}}}});
  // The archive holds a file of the same name, so this text shows whether the update overwrites
  // what the user had.
  writeTestFile(cstrike("userconfig.cfg"), "мой");
  setVersion("2.0");
  auto v = updateClient();
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(*v, "2.1");
  EXPECT_EQ(stateCopy().ClientVersion, "2.1");
  EXPECT_EQ(readTestFile(cstrike("cl_dlls/client.dll")), "клиент");
  EXPECT_EQ(readTestFile(cstrike("userconfig.cfg")), "из сборки");  // no backup for the client
  EXPECT_TRUE(readTestFile(cstrike("userconfig.cfg.bak_launcher")).empty());
  EXPECT_TRUE(folderEmpty(tmp)) << "the download is deleted";
  EXPECT_EQ(currentProgress(), 1.0);  // the last percent, 100 with a declared size
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "Установка файлов клиента…");
  EXPECT_EQ(lines[lines.size() - 2], "Скачивание клиента… 100%");
  EXPECT_FALSE(clientUpdateRunning());
}

TEST_F(ClientUpdate, AnyDifferentVersionIsInstalledAndRecorded) {
  struct Case {
    const char* name;
    std::string recorded;
    // Kept as JSON, not as a string, so that a case can publish a version of the wrong type.
    nlohmann::json version;
    std::string installed;
  };
  // Versions are compared for difference, not for order: with 2.0 recorded, a published 1.9 is
  // installed. The number 3 reads as an empty version, which differs from 1.0, so the update runs
  // and records an empty string.
  const std::vector<Case> cases = {
      {"older than recorded", "2.0", "1.9", "1.9"},
      {"first update", "", "1.0", "1.0"},
      {"a number counts as empty", "1.0", 3, ""},
  };
  serve("/client/b.zip", makeZip({{.name = "x.txt", .data = "x"}}));
  for (const auto& [name, recorded, version, want] : cases) {
    // Each round leaves its own version in the state, so the starting one is set anew.
    setVersion(recorded);
    putCfg({{"client", {{"url", "/client/b.zip"}, {"version", version}}}});
    auto v = updateClient();
    ASSERT_TRUE(v.ok()) << name << ": " << v.error().text();
    EXPECT_EQ(*v, want) << name;
    EXPECT_EQ(stateCopy().ClientVersion, want) << name;
  }
}

TEST_F(ClientUpdate, FailuresLeaveTheRecordedVersion) {
  struct Case {
    const char* name;
    nlohmann::json doc;
    std::string recorded;
    std::string error;
  };
  // A missing version reads as empty, so with nothing recorded the two are equal and the update is
  // refused as already current, with nothing between the brackets. The last two cases get as far
  // as the download: one address is not served, the other answers with text that is no archive.
  const std::vector<Case> cases = {
      {"no client section",
       {{"skins", nlohmann::json::array()}},
       "1.0",
       "в конфиге нет раздела client"},
      {"client not an object", {{"client", "2.0"}}, "1.0", "в конфиге нет раздела client"},
      {"no url",
       {{"client", {{"version", "2.0"}}}},
       "1.0",
       "сборка клиента ещё не выложена — обновление настроено, но файлов нет"},
      {"same version",
       {{"client", {{"url", "/client/never.zip"}, {"version", "1.0"}}}},
       "1.0",
       "у вас уже последняя версия (1.0)"},
      {"no version, none recorded",
       {{"client", {{"url", "/client/never.zip"}}}},
       "",
       "у вас уже последняя версия ()"},
      {"404",
       {{"client", {{"url", "/client/missing.zip"}, {"version", "2.0"}}}},
       "1.0",
       "сервер вернул 404"},
      {"not an archive",
       {{"client", {{"url", "/client/text.zip"}, {"version", "2.0"}}}},
       "1.0",
       "архив повреждён: не найден конец центрального каталога"},
  };
  serve("/client/text.zip", "не архив");
  for (const auto& [name, doc, recorded, error] : cases) {
    setVersion(recorded);
    putCfg(doc);
    auto v = updateClient();
    ASSERT_FALSE(v.ok()) << name;
    EXPECT_EQ(v.error().text(), error) << name;
    EXPECT_EQ(stateCopy().ClientVersion, recorded) << name;
  }
  EXPECT_TRUE(webRequests(ns + "/client/never.zip").empty())
      << "nothing is downloaded for the same version";
}

TEST_F(ClientUpdate, OnlyOneUpdateRunsAtATime) {
  // The first update waits for its configuration; a second one started meanwhile is refused at
  // once instead of downloading into the same file.
  serve("/client/b.zip", makeZip({{.name = "x.txt", .data = "x"}}));
  // Holding the configuration back for 3 seconds keeps the first update running while the second
  // call is made.
  testing::webPutRule(
      ns + "/launcher/launcher.json",
      nlohmann::json{
          {"body", nlohmann::json{{"client", {{"url", "/client/b.zip"}, {"version", "5"}}}}.dump()},
          {"delayMs", 3000}}
          .dump());
  // Starts as an error, so it reads as a success only if the thread assigned one.
  Result<std::string> first = Error::of("не запускалось");
  std::thread t([&] { first = updateClient(); });
  // Bounds the polling below to 10 seconds if the running flag never appears.
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!clientUpdateRunning() && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(clientUpdateRunning());
  auto second = updateClient();
  // The thread writes first without a lock, so it is read only after the join. The join also
  // precedes the check of second, which may return early, and destroying a thread that is still
  // joinable ends the program.
  t.join();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().text(), kClientUpdateBusy);
  ASSERT_TRUE(first.ok()) << first.error().text();
  EXPECT_EQ(*first, "5");
  EXPECT_FALSE(clientUpdateRunning());
  // One request for two calls: the refused update never reached the download.
  EXPECT_EQ(webRequests(ns + "/client/b.zip").size(), 1u);
}

}  // namespace
}  // namespace zentar
