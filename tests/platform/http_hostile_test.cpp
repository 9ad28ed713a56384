// Response headers past what the transports take end in a Russian error like every other
// transport failure, on libcurl and on WinHTTP.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "support/test_web.h"

namespace zentar {
namespace {

using testing::webBase;
using testing::webNamespace;
using testing::webPutRule;

TEST(HttpHostile, OverlongHeadersGetATransportText) {
  const std::string path = webNamespace() + "/big-header";
  webPutRule(
      path,
      nlohmann::json{{"body", "{}"}, {"headers", {{"X-Big", std::string(200000, 'h')}}}}.dump());
  HttpClient client;
  auto resp =
      client.send({.method = "GET", .url = webBase() + path, .contentType = "", .body = ""});
  ASSERT_FALSE(resp.ok());
  auto url = parseHttpUrl(webBase());
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(resp.error().text(),
            "сервер " + url->hostPort() + " прислал слишком длинные заголовки ответа");
}

}  // namespace
}  // namespace zentar
