// The local web service, checked from outside with httplib's own client.
#include "web/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace zentar::tools {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs one real web server over a temporary folder for the whole suite and questions it over the
// loopback address as an outside client would. Tests shape its answers through the control paths
// under /_ctl/: stored files, rules that fix a reply, and a log of the requests received. The
// server is shared, so what one test stores stays there for the next, and tests keep apart by
// working under fresh path prefixes. The last three tests start servers of their own, because they
// need other options, a port clash or a shutdown.
void writeFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

class WebServerTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes running side by side apart, and the
  // first remove_all clears what an earlier process with the same id may have left. The files must
  // be written before the tests ask for them, and the port is read only after start() has
  // succeeded.
  static void SetUpTestSuite() {
    root_ = fs::temp_directory_path() / ("zentar-web-test-" + std::to_string(getpid()));
    fs::remove_all(root_);
    // This file lies beside the served folder, not in it, so a reply that contains its text proves
    // that a path escaped from the site.
    writeFile(root_ / "secret.txt", "не для чужих глаз");
    writeFile(root_ / "site/launcher/launcher.json", R"({"servers":[]})");
    // The explicit length keeps the zero bytes, at which a plain C string would end. It counts
    // nine written bytes and the literal's closing zero, ten in all.
    writeFile(root_ / "site/packs/a.zip", std::string("PK\x03\x04\0\0zip", 10));
    writeFile(root_ / "site/covers/a.jpg", "\xFF\xD8jpeg");
    writeFile(root_ / "site/covers/a.png", "\x89PNG");
    writeFile(root_ / "site/launcher/zentar.exe", "MZ");
    writeFile(root_ / "site/launcher/zentar.sig", "sig");
    writeFile(root_ / "site/api/online.json", R"([{"nick":"Сайт","server":"С папки"}])");
    WebServerOptions opts;
    opts.siteDir = (root_ / "site").string();
    // Without this option /_ctl/ and /_redir/ answer 404, as ControlApiIsOffUnlessAsked checks,
    // and put() would fail.
    opts.control = true;
    server_ = new WebServer(opts);
    ASSERT_TRUE(server_->start());
  }
  // The server goes first, so nothing is still serving from the folder when it is removed.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    fs::remove_all(root_);
  }

  // A new client for each call, so an option set in one test, such as following redirects, cannot
  // reach another. Decompression is off because the client would otherwise unpack a compressed
  // body and hide that the server had compressed it.
  static httplib::Client client() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_decompress(false);
    return c;
  }

  // Every test works under its own prefix, so files, rules and logs never meet.
  static std::string ns() {
    // The first call gives "/ns/1" and the next "/ns/2", so a test that needs one prefix several
    // times must keep the result in a variable.
    static int counter = 0;
    return "/ns/" + std::to_string(++counter);
  }

  // Joins its parts as they are: "files" and "/ns/1/a.txt" become /_ctl/files/ns/1/a.txt, so path
  // must begin with a slash. A failed ASSERT leaves only this helper; the calling test is marked
  // as failed but runs on.
  static void put(const std::string& what, const std::string& path, const std::string& body) {
    auto res = client().Put(("/_ctl/" + what + path).c_str(), body, "application/octet-stream");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    ASSERT_EQ(res->status, 200) << path << ": " << res->body;
  }

  // Returns the log kept for one exact path. Parsing without exceptions turns a malformed reply
  // into a discarded value, and a missing reply gives null, so the test reports a failure instead
  // of throwing.
  static json requestsAt(const std::string& path) {
    auto res = client().Get(("/_ctl/requests" + path).c_str());
    EXPECT_TRUE(res && res->status == 200);
    return res ? json::parse(res->body, nullptr, false) : json();
  }

  static inline fs::path root_;
  static inline WebServer* server_ = nullptr;
};

TEST_F(WebServerTest, ServesSiteFilesWithTypeByExtension) {
  struct Case {
    const char* path;
    // A std::string and not a C string, so that the zip body keeps its zero bytes and its size can
    // be compared with Content-Length.
    std::string body;
    const char* type;
  };
  // The last two cases show that .exe and .sig files go out as plain bytes,
  // application/octet-stream.
  const std::array cases = {
      Case{"/launcher/launcher.json", R"({"servers":[]})", "application/json"},
      Case{"/packs/a.zip", std::string("PK\x03\x04\0\0zip", 10), "application/zip"},
      Case{"/covers/a.jpg", "\xFF\xD8jpeg", "image/jpeg"},
      Case{"/covers/a.png", "\x89PNG", "image/png"},
      Case{"/launcher/zentar.exe", "MZ", "application/octet-stream"},
      Case{"/launcher/zentar.sig", "sig", "application/octet-stream"},
  };
  for (const auto& [path, body, type] : cases) {
    SCOPED_TRACE(path);
    auto res = client().Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, body);
    EXPECT_EQ(res->get_header_value("Content-Type"), type);
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(body.size()));
  }
}

TEST_F(WebServerTest, NeverCompressesAndHeadDeclaresTheLength) {
  // A client that offers compression still gets the stored bytes, counted as stored.
  auto res = client().Get("/launcher/launcher.json", {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(res);
  EXPECT_FALSE(res->has_header("Content-Encoding"));
  EXPECT_EQ(res->body, R"({"servers":[]})");

  auto head = client().Head("/launcher/launcher.json");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  // The text {"servers":[]} is 14 bytes long. HEAD must declare the length that GET would send
  // while sending no body.
  EXPECT_EQ(head->get_header_value("Content-Length"), "14");
  EXPECT_TRUE(head->body.empty());
}

TEST_F(WebServerTest, MissingFileAndFolderAre404WithJsonError) {
  // Folders that exist get the same answer as a name that does not: no listing and no redirect to
  // the form with a slash.
  for (const char* path : {"/nothing.json", "/launcher", "/launcher/", "/"}) {
    SCOPED_TRACE(path);
    auto res = client().Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(json::parse(res->body, nullptr, false), json({{"error", "not found"}}));
  }
}

// The paths hide the step upwards in several ways: plain, percent-encoded in either letter case,
// and with %5c, an encoded backslash. The last must be refused here too, although POSIX does not
// treat a backslash as a separator.
TEST_F(WebServerTest, RefusesPathsLeavingTheSite) {
  // Each would reach root_/secret.txt if the path were joined to the site folder as it stands.
  for (const char* path : {"/../secret.txt", "/launcher/../../secret.txt", "/%2e%2e/secret.txt",
                           "/launcher/%2E%2E/%2e%2e/secret.txt", "/..%5csecret.txt",
                           "/launcher%5c..%5c..%5csecret.txt"}) {
    SCOPED_TRACE(path);
    auto res = client().Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->body.find("чужих"), std::string::npos);
  }
}

TEST_F(WebServerTest, PutFileIsServedBeforeTheSite) {
  const std::string n = ns();
  // Eight bytes with a zero, a byte that is not valid UTF-8 and a line end, so any handling of the
  // body as text would change them.
  const std::string bytes("PK\x03\x04\0\xFF\r\n", 8);
  put("files", n + "/pack.zip", bytes);
  put("files", "/launcher/launcher.json", R"({"news":[]})");

  auto res = client().Get((n + "/pack.zip").c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, bytes);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/zip");
  EXPECT_EQ(res->get_header_value("Content-Length"), "8");

  auto shadowed = client().Get("/launcher/launcher.json");
  ASSERT_TRUE(shadowed);
  EXPECT_EQ(shadowed->body, R"({"news":[]})");

  // This path lies outside the test's prefix, so the stored file has to go, or it would hide the
  // site's own launcher.json from other tests. The GET that follows proves that the site file
  // itself was never overwritten.
  ASSERT_TRUE(client().Delete("/_ctl/files/launcher/launcher.json"));
  auto restored = client().Get("/launcher/launcher.json");
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->body, R"({"servers":[]})");
}

TEST_F(WebServerTest, RuleAnswersAnyMethod) {
  struct Case {
    const char* rule;
    int status;
    std::string body;
    const char* type;
  };
  // Fields left out take defaults: status 200, and a type that follows the body, as {"a":1} goes
  // out as JSON and the other texts as plain bytes. "ab" with repeat 3 gives "ababab", and with
  // repeat 0 an empty body. Delays and stalls must leave the bytes unchanged; how long they last
  // is not measured.
  const std::array cases = {
      Case{R"({"status":503,"body":"занято"})", 503, "занято", "application/octet-stream"},
      Case{R"({"body":"{\"a\":1}"})", 200, R"({"a":1})", "application/json"},
      Case{R"({"status":201,"body":"x","contentType":"text/plain"})", 201, "x", "text/plain"},
      Case{R"({"body":"ab","repeat":3})", 200, "ababab", "application/octet-stream"},
      Case{R"({"body":"ab","repeat":0})", 200, "", "application/octet-stream"},
      Case{R"({"body":"готово","delayMs":20})", 200, "готово", "application/octet-stream"},
      Case{R"({"body":"abcdef","stallAfter":3,"stallMs":20})", 200, "abcdef",
           "application/octet-stream"},
      Case{R"({"body":"abcdef","stallAfter":0,"stallMs":20,"chunked":true})", 200, "abcdef",
           "application/octet-stream"},
  };
  for (const auto& [rule, status, body, type] : cases) {
    SCOPED_TRACE(rule);
    const std::string path = ns() + "/r";
    put("rules", path, rule);
    auto get = client().Get(path.c_str());
    auto post = client().Post(path.c_str(), "ignored", "text/plain");
    auto del = client().Delete(path.c_str());
    // The loop goes over pointers because an httplib result can be moved but not copied, and a
    // braced list of the results themselves would need copies.
    for (const auto& res : {&get, &post, &del}) {
      ASSERT_TRUE(*res);
      EXPECT_EQ((*res)->status, status);
      EXPECT_EQ((*res)->body, body);
      EXPECT_EQ((*res)->get_header_value("Content-Type"), type);
    }
  }
}

TEST_F(WebServerTest, RuleAddsHeadersAndRedirects) {
  const std::string n = ns();
  put("files", n + "/target.txt", "цель");
  put("rules", n + "/h", R"({"body":"x","headers":{"X-Zentar":"да","Cache-Control":"no-store"}})");
  // The prefix is spliced between two raw strings: for "/ns/7" the rule reads
  // {"redirect":"/ns/7/target.txt"}. Without a status the redirect is a 302; the next rule asks
  // for 301.
  put("rules", n + "/moved", R"({"redirect":")" + n + R"(/target.txt"})");
  put("rules", n + "/gone", R"({"redirect":")" + n + R"(/target.txt","status":301})");

  auto h = client().Get((n + "/h").c_str());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->get_header_value("X-Zentar"), "да");
  EXPECT_EQ(h->get_header_value("Cache-Control"), "no-store");

  for (auto [path, status] : {std::pair{"/moved", 302}, std::pair{"/gone", 301}}) {
    // The client does not follow redirects by default, so the redirect answer itself can be
    // examined here.
    auto res = client().Get((n + path).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, status);
    EXPECT_EQ(res->get_header_value("Location"), n + "/target.txt");
  }
  auto c = client();
  c.set_follow_location(true);
  auto followed = c.Get((n + "/moved").c_str());
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->body, "цель");
}

// Each rule is either not a JSON object or has one field of the wrong type or range, such as a
// negative repeat or a fractional delay. All must be refused when they are stored, not when a
// request later meets them.
TEST_F(WebServerTest, BadRuleIsRefused) {
  for (const char* rule :
       {"не json", "[]", R"({"status":"200"})", R"({"body":5})", R"({"repeat":-1})",
        R"({"chunked":"yes"})", R"({"headers":{"X":1}})", R"({"delayMs":1.5})"}) {
    SCOPED_TRACE(rule);
    auto res = client().Put(("/_ctl/rules" + ns() + "/bad").c_str(), rule, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_TRUE(json::parse(res->body, nullptr, false).contains("error"));
  }
}

TEST_F(WebServerTest, DeclaredLengthLongerThanBodyIsATruncatedResponse) {
  const std::string path = ns() + "/short";
  put("rules", path, R"({"body":"hello","declaredLength":100})");
  auto res = client().Get(path.c_str());
  // The client has 5 of the 100 promised bytes and the other 95 never come. It then reports the
  // whole request as failed, so neither status nor partial body can be checked.
  ASSERT_FALSE(res);
  EXPECT_EQ(res.error(), httplib::Error::Read);

  // The same rule with the true length reads fine: the failure above is the truncation.
  put("rules", path, R"({"body":"hello","declaredLength":5})");
  // Storing a rule at the same path replaced the earlier one.
  auto whole = client().Get(path.c_str());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, "hello");
}

TEST_F(WebServerTest, ChunkedHasNoContentLength) {
  const std::string path = ns() + "/chunked";
  put("rules", path, R"({"body":"0123456789","repeat":20000,"chunked":true})");
  auto res = client().Get(path.c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_FALSE(res->has_header("Content-Length"));
  EXPECT_EQ(res->get_header_value("Transfer-Encoding"), "chunked");
  // 10 bytes repeated 20000 times make 200000, and the check after this one reads the last ten, so
  // a lost or doubled piece would show.
  ASSERT_EQ(res->body.size(), 200000u);
  EXPECT_EQ(res->body.substr(199990), "0123456789");
}

TEST_F(WebServerTest, LargeRepeatedBodyKeepsItsLength) {
  const std::string path = ns() + "/big";
  put("rules", path, R"({"body":"abc","repeat":1000000})");
  auto res = client().Get(path.c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("Content-Length"), "3000000");
  ASSERT_EQ(res->body.size(), 3000000u);
  // 1234566 is divisible by 3, so the slice starts at an "a"; a body that slipped by one byte
  // would not match.
  EXPECT_EQ(res->body.substr(1234566, 6), "abcabc");
}

TEST_F(WebServerTest, RedirectChainReachesTheTarget) {
  const std::string n = ns();
  put("files", n + "/x", "конец");
  // Without following, only the first hop is taken: the count in the path drops from 3 to 2 and
  // the target stays behind it.
  auto first = client().Get(("/_redir/3" + n + "/x").c_str());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 302);
  EXPECT_EQ(first->get_header_value("Location"), "/_redir/2" + n + "/x");

  auto c = client();
  c.set_follow_location(true);
  auto res = c.Get(("/_redir/3" + n + "/x").c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "конец");
  // The second run goes through 3, 2, 1 and 0 and then to the target. The first stopped at once,
  // so hop 0 and the target are each logged just once.
  EXPECT_EQ(requestsAt(n + "/x").size(), 1u);
  EXPECT_EQ(requestsAt("/_redir/0" + n + "/x").size(), 1u);
}

// Nicks match without regard to case, in Cyrillic as well as Latin, and come back in lower case.
// An unknown nick is left out, as is Яна, who is online but was not asked about. A nick listed
// without a server is still found, with an empty object.
TEST_F(WebServerTest, FriendsQueryAnswersOnlineNicksLowerCased) {
  const std::string n = ns();
  put("files", n + "/api/online.json",
      R"([{"nick":"Вася","server":"Зентар #1"},{"nick":"PETYA","server":"Зентар #2"},)"
      R"({"nick":"ЁЖИК","server":"Зентар #3"},{"nick":"Без сервера"},{"nick":"Яна","server":"Зентар #4"},)"
      R"({"nick":"ЇЖАК","server":"Зентар #5"}])");
  auto res = client().Post(
      (n + "/api/launcher").c_str(),
      R"({"act":"friends_online","nicks":["ВАСЯ","Petya","Ёжик","Незнакомец","без СЕРВЕРА","їжак"]})",
      "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body, nullptr, false), json::parse(R"({"found":{
      "вася":{"server":"Зентар #1"}, "petya":{"server":"Зентар #2"}, "ёжик":{"server":"Зентар #3"},
      "без сервера":{}, "їжак":{"server":"Зентар #5"}}})"));
}

TEST_F(WebServerTest, FriendsQueryReadsTheListBesideItsPrefix) {
  struct Case {
    std::string path;
    const char* found;
  };
  const std::string n = ns();
  // The online list is looked for next to the queried path: /ns/7/api/launcher reads
  // /ns/7/api/online.json. A prefix without a list does not fall back on the site's own.
  const std::array cases = {
      Case{"/api/launcher", R"({"сайт":{"server":"С папки"}})"},  // the site's own list
      Case{n + "/api/launcher", "{}"},  // no list under this prefix: nobody online
  };
  for (const auto& [path, found] : cases) {
    SCOPED_TRACE(path);
    auto res = client().Post(path.c_str(), R"({"act":"friends_online","nicks":["САЙТ"]})",
                             "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(json::parse(res->body, nullptr, false), json({{"found", json::parse(found)}}));
  }
}

TEST_F(WebServerTest, FriendsQueryRefusesBadBodies) {
  const std::string path = ns() + "/api/launcher";
  for (const char* body :
       {"", "не json", "[]", R"({"act":"friends_offline","nicks":[]})", R"({"nicks":["a"]})",
        R"({"act":"friends_online"})", R"({"act":"friends_online","nicks":"a"})",
        R"({"act":"friends_online","nicks":["a",1]})"}) {
    SCOPED_TRACE(body);
    auto res = client().Post(path.c_str(), body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    // Indexing a missing key gives null, which is not a string, so a reply without an error text
    // fails here.
    EXPECT_TRUE(json::parse(res->body, nullptr, false)["error"].is_string());
  }
}

TEST_F(WebServerTest, RuleOverridesTheFriendsQuery) {
  const std::string path = ns() + "/api/launcher";
  // The query sent below is a valid one that would otherwise be answered with 200, so the 404 can
  // only come from the rule.
  put("rules", path, R"({"status":404,"body":"{\"oops\":true}"})");
  auto res =
      client().Post(path.c_str(), R"({"act":"friends_online","nicks":["a"]})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(res->body, R"({"oops":true})");
}

TEST_F(WebServerTest, RequestLogRecordsMethodBodyAndHeaders) {
  const std::string n = ns();
  put("rules", n + "/api/launcher", R"({"body":"{}"})");
  auto c = client();
  ASSERT_TRUE(c.Post((n + "/api/launcher").c_str(), {{"X-Zentar-Test", "Раз"}}, "тело",
                     "application/json"));
  ASSERT_TRUE(c.Get((n + "/api/launcher").c_str()));
  ASSERT_TRUE(c.Get((n + "/other").c_str()));

  json log = requestsAt(n + "/api/launcher");
  ASSERT_TRUE(log.is_array());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["method"], "POST");
  EXPECT_EQ(log[0]["body"], "тело");
  // Header names are logged in lower case whatever the client sent, while values keep their case.
  EXPECT_EQ(log[0]["headers"]["x-zentar-test"], "Раз");
  EXPECT_EQ(log[0]["headers"]["content-type"], "application/json");
  // The client sent no such header, so the log must not show one.
  EXPECT_FALSE(log[0]["headers"].contains("remote_addr"));
  EXPECT_EQ(log[1]["method"], "GET");
  EXPECT_EQ(log[1]["body"], "");
  EXPECT_EQ(requestsAt(n + "/never").size(), 0u);
}

TEST_F(WebServerTest, ControlApiIsOffUnlessAsked) {
  WebServer plain({});
  ASSERT_TRUE(plain.start());
  httplib::Client c("127.0.0.1", plain.port());
  auto putRes = c.Put("/_ctl/files/a.txt", "a", "text/plain");
  ASSERT_TRUE(putRes);
  EXPECT_EQ(putRes->status, 404);
  // Shows that the refused PUT stored nothing, beyond answering 404.
  auto get = c.Get("/a.txt");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 404);
  auto redir = c.Get("/_redir/0/a.txt");
  ASSERT_TRUE(redir);
  EXPECT_EQ(redir->status, 404);
}

TEST_F(WebServerTest, StartFailsOnATakenPort) {
  WebServerOptions opts;
  opts.port = server_->port();
  WebServer second(opts);
  EXPECT_FALSE(second.start());
}

// Uses a server of its own, since stopping the shared one would break the other tests. The rule
// sends three of six bytes and then stalls, so the reader can only end early if stop() cuts it
// off.
TEST_F(WebServerTest, StopEndsAStallAndDropsTheConnection) {
  WebServerOptions opts;
  opts.control = true;
  WebServer own(opts);
  ASSERT_TRUE(own.start());
  httplib::Client c("127.0.0.1", own.port());
  ASSERT_TRUE(c.Put("/_ctl/rules/slow", R"({"body":"abcdef","stallAfter":3})", "application/json"));
  // Starts as true so that only a request that really failed can pass the test. It is read after
  // join(), when the reader thread can no longer write it.
  bool complete = true;
  std::thread reader(
      [&] { complete = static_cast<bool>(httplib::Client("127.0.0.1", own.port()).Get("/slow")); });
  // The request is logged as soon as it is read, before the answer starts.
  for (;;) {
    // Waits until the server has the request. If stop() came sooner, the reader could fail merely
    // because it found no server, and the test would pass without an answer under way.
    auto log = c.Get("/_ctl/requests/slow");
    ASSERT_TRUE(log);
    if (!json::parse(log->body).empty()) break;
    std::this_thread::yield();
  }
  own.stop();  // must not wait out the default stall of a minute
  reader.join();
  EXPECT_FALSE(complete);
}

}  // namespace
}  // namespace zentar::tools
