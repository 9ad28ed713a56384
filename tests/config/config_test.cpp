/*
 * Checks how the launcher finds its web service and takes its configuration from it. The service's
 * base address starts as a built-in value, can be replaced from launcher.cfg, and is put before
 * addresses that have no scheme. A fetch applies that override, requests launcher.json under the
 * base and judges the answer by its body; a document is then published for the rest of the program
 * to read. The base address and the published document are shared state, so tests set the base
 * they need before fetching.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include "core/version.h"
#include "platform/file.h"
#include "support/sandbox.h"
#include "support/test_web.h"

namespace zentar {
namespace {

using namespace zentar::testing;

class Config : public SpineTest {
 protected:
  // Passed to fetchCfg in place of the launcher's own client, which the user agent test uses
  // instead.
  HttpClient fast{HttpOptions{std::chrono::milliseconds(3000), 10}};
};

// An override that cannot be used leaves the built-in address in force. Trailing slashes are cut
// after the value is accepted, so "/" gives an empty base while an empty string is ignored.
TEST_F(Config, LocalOverrideRules) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no launcher.cfg
    std::string want;
  };
  const std::string builtIn = kBuiltInApiBase;
  std::vector<Case> cases = {
      {"no file", std::nullopt, builtIn},
      {"two trailing slashes", R"({"api_base":"http://127.0.0.1:9//"})", "http://127.0.0.1:9"},
      {"path prefix kept", R"({"api_base":"https://cs.example/zentar/"})",
       "https://cs.example/zentar"},
      {"only slashes", R"({"api_base":"/"})", ""},
      {"no scheme kept", R"({"api_base":"cs.example"})", "cs.example"},
      {"number", R"({"api_base":8080})", builtIn},
      {"empty text", R"({"api_base":""})", builtIn},
      {"key missing", R"({"other":"http://x"})", builtIn},
      {"not JSON", "api_base=http://x", builtIn},
      {"array", R"(["http://x"])", builtIn},
      {"null", "null", builtIn},
      {"byte-order mark", "\xEF\xBB\xBF{\"api_base\":\"http://x\"}", builtIn},
  };
  for (const auto& c : cases) {
    // Both the address and the file are reset first; otherwise a case expecting the built-in
    // address could see the override of the case before.
    setApiBase(builtIn);
    removeFile(dir.file("launcher.cfg"));
    if (c.file) writeTestFile(dir.file("launcher.cfg"), *c.file);
    applyLocalOverride();
    EXPECT_EQ(apiBase(), c.want) << c.name;
  }
}

// The base and the address are joined as they stand, with no slash added, so packs/a.zip runs into
// the host name. A scheme is recognised in any letter case and leaves the address unchanged.
TEST_F(Config, AddressResolution) {
  setApiBase("https://cs.example");
  struct Case {
    const char* url;
    const char* want;
  };
  for (auto [url, want] : {Case{"/packs/a.zip", "https://cs.example/packs/a.zip"},
                           Case{"packs/a.zip", "https://cs.examplepacks/a.zip"},
                           Case{"http://cdn.example/a.zip", "http://cdn.example/a.zip"},
                           Case{"https://cdn.example/a.zip", "https://cdn.example/a.zip"},
                           Case{"HTTP://cdn.example/a.zip", "HTTP://cdn.example/a.zip"},
                           Case{"Https://cdn.example/a.zip", "Https://cdn.example/a.zip"},
                           Case{"htt", "https://cs.examplehtt"}, Case{"", "https://cs.example"}}) {
    EXPECT_EQ(resolveUrl(url), want) << url;
  }
}

TEST_F(Config, FetchUsesTheOverrideAndAcceptsAnyStatus) {
  std::string ns = webNamespace();
  writeTestFile(dir.file("launcher.cfg"), "{\"api_base\":\"" + webBase() + ns + "//\"}");
  webPutRule(
      ns + "/launcher/launcher.json",
      R"({"status":500,"body":"{\"servers\":[{\"name\":\"Паблик\",\"ip\":\"1.2.3.4:27015\"}]}"})");
  // applyLocalOverride is not called here: the fetch reads launcher.cfg itself, and the two
  // trailing slashes are gone from the base afterwards. A JSON object in the body is accepted
  // despite status 500.
  auto doc = fetchCfg(fast);
  ASSERT_TRUE(doc.ok()) << doc.error().text();
  EXPECT_EQ(apiBase(), webBase() + ns);
  EXPECT_EQ(jsonText(&(*doc)["servers"][0], "name"), "Паблик");
  auto reqs = webRequests(ns + "/launcher/launcher.json");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
}

TEST_F(Config, FetchOutcomes) {
  struct Case {
    const char* name;
    std::string rule;
    bool ok;
    // A literal null is a successful fetch with a null document, which differs from a failed one.
    bool isNull;
  };
  std::vector<Case> cases = {
      {"object", R"({"body":"{\"news\":[]}"})", true, false},
      {"literal null", R"({"body":"null"})", true, true},
      {"html error page", R"({"status":502,"body":"<html><body>Bad Gateway</body></html>"})", false,
       false},
      {"array", R"({"body":"[1,2]"})", false, false},
      {"byte-order mark", "{\"body\":\"\\ufeff{}\"}", false, false},
      {"truncated body", R"({"body":"{\"news\":[]}","declaredLength":100})", false, false},
      {"through redirects", R"({"redirect":"/_redir/3/REPLACE"})", true, false},
  };
  for (auto& c : cases) {
    std::string ns = webNamespace();
    setApiBase(webBase() + ns);
    // The namespace is known only at run time, so the redirect's target is filled in here. 7 is
    // the length of REPLACE, and substr(1) drops the slash the rule already has.
    if (c.rule.find("REPLACE") != std::string::npos) {
      webPutFile(ns + "/real.json", R"({"servers":[]})");
      c.rule.replace(c.rule.find("REPLACE"), 7, ns.substr(1) + "/real.json");
    }
    webPutRule(ns + "/launcher/launcher.json", c.rule);
    auto doc = fetchCfg(fast);
    EXPECT_EQ(doc.ok(), c.ok) << c.name << ": " << (doc.ok() ? "" : doc.error().text());
    if (doc.ok()) {
      EXPECT_EQ(doc->is_null(), c.isNull) << c.name;
    } else {
      EXPECT_FALSE(doc.error().text().empty()) << c.name;
    }
  }
}

// The first base has a scheme but no service expected on its port; the empty one leaves a request
// address with no scheme at all. Both must come back as errors.
TEST_F(Config, UnreachableOrSchemeLessServiceFails) {
  for (std::string base : {std::string("http://127.0.0.1:1"), std::string("")}) {
    setApiBase(base);
    auto doc = fetchCfg(fast);
    EXPECT_FALSE(doc.ok()) << base;
  }
}

TEST_F(Config, PublishedDocumentIsSeenWhole) {
  // Publishing comes first; cfg() then gives a pointer to the document, not a copy.
  publishCfg(Json::parse(R"({"servers":[{"ip":"a"}]})"));
  const Json* doc = cfg();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(jsonText(&(*doc)["servers"][0], "ip"), "a");
}

// The one client names the launcher, its version and its system in every request, so the
// service's logs can tell launchers apart; other clients (the tests' own) send no name.
TEST_F(Config, EveryRequestOfTheLauncherCarriesItsUserAgent) {
  const std::string agent = kUserAgent;
  const std::string v = kVersion;
  EXPECT_TRUE(agent == "ZENTAR/" + v + " (Windows)" || agent == "ZENTAR/" + v + " (Linux)") << agent;
  std::string ns = webNamespace();
  webPutFile(ns + "/launcher/launcher.json", R"({"servers":[]})");
  setApiBase(webBase() + ns);
  // Called without a client, so the request goes out through the launcher's own one.
  auto doc = fetchCfg();
  ASSERT_TRUE(doc) << doc.error().text();
  auto seen = webRequests(ns + "/launcher/launcher.json");
  ASSERT_EQ(seen.size(), 1u);
  // Checked before at(), which would throw if the header were missing.
  ASSERT_TRUE(seen[0].headers.count("user-agent"));
  EXPECT_EQ(seen[0].headers.at("user-agent"), agent);
}

}  // namespace
}  // namespace zentar
