// Response headers past what the transports take end in a Russian error like every other
// transport failure, on libcurl and on WinHTTP.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "support/test_web.h"

namespace zentar {
namespace {

using testing::webBase;
using testing::webNamespace;
using testing::webPutRule;

TEST(HttpHostile, OverlongHeadersGetATransportText) {
#ifdef _WIN32
  // Windows' WinHTTP fails such a response itself (ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, mapped to
  // the same text); Wine's cuts every header line at 1,460 bytes and goes on, so neither its
  // error nor our size check can be reached under Wine.
  GTEST_SKIP() << "Wine's WinHTTP shortens long header lines instead of failing";
#endif
  struct Case {
    const char* name;
    nlohmann::json headers;
    bool refused;
  };
  const std::string line(30000, 'h');
  const std::vector<Case> cases = {
      {"one header of 200 KB", {{"X-Big", std::string(200000, 'h')}}, true},
      {"four headers of 30 KB", {{"X-A", line}, {"X-B", line}, {"X-C", line}, {"X-D", line}}, true},
      {"three headers of 30 KB", {{"X-A", line}, {"X-B", line}, {"X-C", line}}, false},
  };
  auto url = parseHttpUrl(webBase());
  ASSERT_TRUE(url.ok());
  for (const auto& [name, headers, refused] : cases) {
    const std::string path = webNamespace() + "/big-header";
    webPutRule(path, nlohmann::json{{"body", "{}"}, {"headers", headers}}.dump());
    HttpClient client;
    auto resp =
        client.send({.method = "GET", .url = webBase() + path, .contentType = "", .body = ""});
    if (!refused) {
      ASSERT_TRUE(resp.ok()) << name << ": " << resp.error().text();
      EXPECT_EQ(resp->status, 200) << name;
      continue;
    }
    ASSERT_FALSE(resp.ok()) << name;
    EXPECT_EQ(resp.error().text(),
              "сервер " + url->hostPort() + " прислал слишком длинные заголовки ответа")
        << name;
  }
}

}  // namespace
}  // namespace zentar
