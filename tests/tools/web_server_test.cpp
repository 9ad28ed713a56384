// The test web service as every other test sees it: through the test helpers and the launcher's
// own HTTP client, on both targets (in-process on Linux, an external zentar-web under Wine).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/http.h"
#include "support/test_web.h"

namespace zentar::testing {
namespace {

// Checks the test web service through the helpers that other tests use and the launcher's HTTP
// client. Each test takes a fresh namespace, stores a file or rule under it and reads the answer
// with fetch(), which gathers status, body and whether the body arrived whole into a Got. The
// namespaces matter because the service's state outlives a single test.
struct Got {
  int status = 0;
  std::string body;
  bool ok = false;
};

// One client serves all calls. If no response comes at all, the failure is recorded and the
// default Got is returned, with status 0 and ok false.
Got fetch(const std::string& method, const std::string& path, const std::string& body = "",
          const std::string& contentType = "") {
  static const HttpClient client;
  Got got;
  auto res = client.send({method, webBase() + path, contentType, body});
  if (!res) {
    ADD_FAILURE() << method << " " << path << ": " << res.error().text();
    return got;
  }
  got.status = res->status;
  auto text = readAll(*res->body);
  // Status and body can fare differently: a truncated answer still has its 200, but reading it
  // fails, so ok is false and body stays empty.
  got.ok = text.ok();
  if (text) got.body = *text;
  return got;
}

TEST(TestWeb, NamespacesNeverRepeat) {
  const std::string a = webNamespace(), b = webNamespace();
  EXPECT_NE(a, b);
  // rfind with position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(a.rfind("/t/", 0), 0u) << a;
}

TEST(TestWeb, PutFileIsServedWithItsBytes) {
  const std::string n = webNamespace();
  const std::string bytes("PK\x03\x04\0\xFF Зентар", 18);
  webPutFile(n + "/pack.zip", bytes);
  auto got = fetch("GET", n + "/pack.zip");
  EXPECT_EQ(got.status, 200);
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.body, bytes);
  EXPECT_EQ(fetch("GET", n + "/other.zip").status, 404);
}

TEST(TestWeb, RulesShapeTheAnswer) {
  struct Case {
    const char* rule;
    int status;
    bool ok;  // whether the whole body can be read
    std::string body;
  };
  const std::array cases = {
      Case{R"({"status":500,"body":"{\"found\":{}}"})", 500, true, R"({"found":{}})"},
      Case{R"({"body":"ab","repeat":4,"chunked":true})", 200, true, "abababab"},
      Case{R"({"body":"abc","declaredLength":10})", 200, false, ""},
  };
  for (const auto& [rule, status, ok, body] : cases) {
    SCOPED_TRACE(rule);
    const std::string path = webNamespace() + "/r";
    webPutRule(path, rule);
    auto got = fetch("GET", path);
    EXPECT_EQ(got.status, status);
    EXPECT_EQ(got.ok, ok);
    if (ok) {
      EXPECT_EQ(got.body, body);
    }
  }
}

TEST(TestWeb, RedirectChainIsFollowed) {
  const std::string n = webNamespace();
  webPutFile(n + "/x", "конец");
  // A single fetch ends at the target because the launcher's client follows the redirects itself.
  auto got = fetch("GET", "/_redir/3" + n + "/x");
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "конец");
}

TEST(TestWeb, FriendsQueryAndItsLog) {
  const std::string n = webNamespace();
  webPutFile(n + "/api/online.json", R"([{"nick":"Петя","server":"Зентар #2"}])");
  const std::string query = R"({"act":"friends_online","nicks":["ПЕТЯ","Вася"]})";
  auto got = fetch("POST", n + "/api/launcher", query, "application/json");
  EXPECT_EQ(got.status, 200);
  // Compared as text, not as parsed JSON, so the service's exact spelling without spaces counts.
  // Вася is not in the list and is left out.
  EXPECT_EQ(got.body, R"({"found":{"петя":{"server":"Зентар #2"}}})");

  auto log = webRequests(n + "/api/launcher");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].body, query);
  EXPECT_EQ(log[0].headers["content-type"], "application/json");
  EXPECT_TRUE(webRequests(n + "/api/elsewhere").empty());
}

}  // namespace
}  // namespace zentar::testing
