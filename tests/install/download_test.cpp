// Downloads from the local web service with its fault modes: the same cases run natively
// (libcurl) and as the Windows binary under Wine (WinHTTP).
#include "install/download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/fixtures.h"
#include "support/sandbox.h"
#include "support/test_web.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using testing::noise;
using testing::readTestFile;
using testing::TempDir;
using testing::webBase;
using testing::webNamespace;
using testing::webPutFile;
using testing::webPutRule;
using testing::writeTestFile;

using Calls = std::vector<std::pair<std::int64_t, std::int64_t>>;

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(std::u8string(path.begin(), path.end())),
                                 ec);
}

struct Outcome {
  Error error;
  Calls calls;
};

Outcome download(const HttpClient& client, const std::string& url, const std::string& target) {
  Outcome r;
  r.error = dlTo(client, url, target,
                 [&](std::int64_t got, std::int64_t total) { r.calls.emplace_back(got, total); });
  return r;
}

TEST(DlTo, OnlyStatus200SucceedsAndOthersLeaveTheTargetAlone) {
  TempDir dir;
  const std::string target = dir.file("pack.zip");
  for (int status : {404, 204, 206, 201, 500}) {
    writeTestFile(target, "прежнее содержимое");
    const std::string path = webNamespace() + "/f.zip";
    webPutRule(path, nlohmann::json{{"status", status}, {"body", "тело"}}.dump());
    Outcome r = download(downloadClient(), webBase() + path, target);
    ASSERT_TRUE(r.error.failed()) << status;
    EXPECT_EQ(r.error.text(), "сервер вернул " + std::to_string(status));
    EXPECT_EQ(readTestFile(target), "прежнее содержимое") << status;
    EXPECT_TRUE(r.calls.empty()) << status;
  }
}

TEST(DlTo, ProgressIsOneCallPerReadThenTheTotalOnceMore) {
  TempDir dir;
  const std::string target = dir.file("pack.zip");
  const std::string body = noise(131072 * 5 / 2, 1);  // two and a half buffers
  const std::string path = webNamespace() + "/big.zip";
  webPutFile(path, body);
  Outcome r = download(downloadClient(), webBase() + path, target);
  ASSERT_FALSE(r.error.failed()) << r.error.text();
  EXPECT_EQ(readTestFile(target), body);
  const auto total = static_cast<std::int64_t>(body.size());
  // At least three reads (no read delivers more than a buffer), then the final report.
  ASSERT_GE(r.calls.size(), 4u);
  std::int64_t last = 0;
  for (std::size_t i = 0; i + 1 < r.calls.size(); ++i) {
    EXPECT_EQ(r.calls[i].second, total);
    EXPECT_GT(r.calls[i].first, last) << i;
    EXPECT_LE(r.calls[i].first - last, 131072) << i;
    last = r.calls[i].first;
  }
  EXPECT_EQ(r.calls[r.calls.size() - 2], std::make_pair(total, total));
  EXPECT_EQ(r.calls.back(), std::make_pair(total, total));
}

TEST(DlTo, WithoutADeclaredSizeTheFileArrivesAndNoProgressIsReported) {
  struct Case {
    const char* name;
    nlohmann::json rule;
    std::string want;
  };
  const std::string text(200000, 'z');
  const std::vector<Case> cases = {
      {"chunked", {{"body", text}, {"chunked", true}}, text},
      {"declared 0", {{"body", ""}}, ""},
  };
  for (const auto& [name, rule, want] : cases) {
    TempDir dir;
    const std::string target = dir.file("pack.zip");
    writeTestFile(target, "прежнее");
    const std::string path = webNamespace() + "/f.zip";
    webPutRule(path, rule.dump());
    Outcome r = download(downloadClient(), webBase() + path, target);
    ASSERT_FALSE(r.error.failed()) << name << ": " << r.error.text();
    EXPECT_TRUE(r.calls.empty()) << name;
    EXPECT_TRUE(exists(target)) << name;
    EXPECT_EQ(readTestFile(target), want) << name;
  }
}

TEST(DlTo, FailuresAfterTheHeadersRemoveTheFile) {
  // The target is truncated as soon as the 200 arrives; on a failure nothing half written stays.
  struct Case {
    const char* name;
    nlohmann::json rule;
    HttpOptions opts;
    std::string error;
  };
  const std::string head = "0123456789";
  // Named options, set field by field: an aggregate initializer that leaves the User-Agent
  // string out trips MinGW g++ 12's -Wmaybe-uninitialized at -O3.
  const HttpOptions plain;
  HttpOptions stalling;
  stalling.timeout = 20000ms;
  stalling.stallTimeout = 400ms;
  const std::vector<Case> cases = {
      {"cut short",
       {{"body", head}, {"declaredLength", 100}},
       plain,
       "соединение оборвалось: получено 10 из 100 байт"},
      {"stalled beyond the stall limit",
       {{"body", head + std::string(5000, 'x')}, {"stallAfter", 10}, {"stallMs", 60000}},
       stalling,
       "превышено время ожидания ответа (0,4 с)"},
  };
  for (const auto& [name, rule, opts, error] : cases) {
    TempDir dir;
    const std::string target = dir.file("pack.zip");
    writeTestFile(target, std::string(50000, 'o'));
    const std::string path = webNamespace() + "/f.zip";
    webPutRule(path, rule.dump());
    HttpClient client(opts);
    Outcome r = download(client, webBase() + path, target);
    ASSERT_TRUE(r.error.failed()) << name;
    EXPECT_EQ(r.error.text(), error) << name;
    EXPECT_FALSE(exists(target)) << name;
  }
}

TEST(DlTo, ATransferLongerThanTheRequestLimitStillArrives) {
  // The download client's limit bounds the headers and each stall, not the whole transfer: a
  // pause four times the request limit (and far below the stall limit) is waited out.
  TempDir dir;
  const std::string target = dir.file("client.zip");
  std::string body(300000, ' ');
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  const std::string path = webNamespace() + "/slow.zip";
  webPutRule(path, nlohmann::json{{"body", body}, {"stallAfter", 1000}, {"stallMs", 2000}}.dump());
  HttpClient client({.timeout = 500ms, .maxRedirects = 10, .stallTimeout = 20000ms});
  Outcome r = download(client, webBase() + path, target);
  ASSERT_FALSE(r.error.failed()) << r.error.text();
  EXPECT_EQ(readTestFile(target), body);
  EXPECT_EQ(r.calls.back(), std::make_pair(std::int64_t{300000}, std::int64_t{300000}));
}

TEST(DlTo, DownloadClientBoundsStallsNotTransfers) {
  EXPECT_EQ(downloadClient().options().timeout, 25000ms);
  EXPECT_EQ(downloadClient().options().stallTimeout, 25000ms);
  EXPECT_EQ(downloadClient().options().maxRedirects, 10);
}

TEST(DlTo, RedirectsAreFollowedToTheFile) {
  TempDir dir;
  const std::string target = dir.file("pack.zip");
  const std::string body = noise(70000, 9);
  const std::string path = webNamespace() + "/r.zip";
  webPutFile(path, body);
  Outcome r = download(downloadClient(), webBase() + "/_redir/3" + path, target);
  ASSERT_FALSE(r.error.failed()) << r.error.text();
  EXPECT_EQ(readTestFile(target), body);
}

TEST(DlTo, TransportAndFileErrorsComeBackUnchanged) {
  TempDir dir;
  const std::string path = webNamespace() + "/f.zip";
  webPutFile(path, "data");
  // No server: the client's error, and no file.
  Outcome refused = download(downloadClient(), "http://127.0.0.1:1/f.zip", dir.file("a.zip"));
  ASSERT_TRUE(refused.error.failed());
  EXPECT_EQ(refused.error.text(), "не удалось подключиться к 127.0.0.1:1");
  EXPECT_FALSE(exists(dir.file("a.zip")));
  // A target that cannot be created: the file's error.
  Outcome noFolder = download(downloadClient(), webBase() + path, dir.file("нет") + "/a.zip");
  ASSERT_TRUE(noFolder.error.failed());
  EXPECT_EQ(noFolder.error.text().rfind("не удалось создать ", 0), 0u) << noFolder.error.text();
  // Without a callback it works the same.
  ASSERT_FALSE(dlTo(webBase() + path, dir.file("b.zip")).failed());
  EXPECT_EQ(readTestFile(dir.file("b.zip")), "data");
}

}  // namespace
}  // namespace zentar
