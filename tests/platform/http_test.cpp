// The HTTP client against the local web service: the same cases run natively (libcurl) and as
// the Windows binary under Wine (WinHTTP), so both transports must behave and word errors alike.
#include "platform/http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/test_web.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using testing::webBase;
using testing::webNamespace;
using testing::webPutFile;
using testing::webPutRule;
using testing::webRequests;

// A rule for the web service, as JSON text.
std::string rule(const nlohmann::json& r) { return r.dump(); }

// The whole exchange with one GET: status, declared length and body, or the error text.
struct Fetched {
  // Stays 0 when send fails, because no response was there to read it from.
  int status = 0;
  // -1 is what the client gives for a response with no declared length, as the chunked test shows;
  // a failed send leaves the same value.
  std::int64_t length = -1;
  std::string body;
  std::string error;  // from send or from reading the body
  bool sendFailed = false;
};

// Puts the two places an exchange can fail into one result. sendFailed tells them apart, while
// error alone says whether the exchange as a whole succeeded. When reading the body fails, body
// stays empty, so a test that needs the bytes before a break has to call send and read itself.
Fetched fetch(const HttpClient& client, const HttpRequest& req) {
  Fetched f;
  auto resp = client.send(req);
  if (!resp) {
    f.sendFailed = true;
    f.error = resp.error().text();
    return f;
  }
  // Taken before the body is read, so a response that breaks off midway still shows its status and
  // declared length.
  f.status = resp->status;
  f.length = resp->contentLength;
  auto body = readAll(*resp->body);
  if (body)
    f.body = *body;
  else
    f.error = body.error().text();
  return f;
}

// Sets the address alone; the method, content type and body keep the defaults of HttpRequest.
HttpRequest getOf(const std::string& url) {
  HttpRequest req;
  req.url = url;
  return req;
}

Fetched get(const HttpClient& client, const std::string& url) { return fetch(client, getOf(url)); }

// Bytes that are not text: every value, zeros included, so nothing may be treated as a C string.
std::string binary(std::size_t n, unsigned seed) {
  // 131 is odd, so i * 131 takes each of the 256 byte values once in every 256 steps, and the seed
  // shifts where the cycle starts. With seed 3 the bytes begin 3, 134, 9 (265 % 256).
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) % 256);
  return s;
}

// Text without a repeating period of small size, for rule bodies and logged request bodies
// (both travel inside JSON, which holds text only).
std::string text(std::size_t n, unsigned seed) {
  // The characters run from ' ' to '~', 95 in number. A step of 7 visits each of them once per 95,
  // and i / 95 moves every next run on by one, so the pattern starts over only after 95 * 95 =
  // 9025 characters. With seed 5, index 0 gives '%' (offset 5) and index 95 gives '&' (offset 6).
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(' ' + (i * 7 + i / 95 + seed) % 95);
  return s;
}

// The table fixes the rules of the split: the scheme is matched in any case, a missing or empty
// port becomes 80 or 443, the fragment is dropped, and a missing path becomes "/" even before a
// query. IPv6 hosts lose their brackets, and spaces and non-ASCII bytes of the path are
// percent-encoded as UTF-8.
TEST(HttpUrl, SplitsAbsoluteAddresses) {
  struct Case {
    const char* url;
    bool https;
    const char* host;
    int port;
    const char* target;
  };
  for (auto [url, https, host, port, target] : std::array<Case, 7>{{
           {"http://example.com", false, "example.com", 80, "/"},
           {"HTTPS://cs16.example.ru/launcher/launcher.json", true, "cs16.example.ru", 443,
            "/launcher/launcher.json"},
           {"http://127.0.0.1:8080/a?b=c#part", false, "127.0.0.1", 8080, "/a?b=c"},
           {"http://h?q=1", false, "h", 80, "/?q=1"},
           {"http://[::1]:81/x", false, "::1", 81, "/x"},
           {"https://h:/p", true, "h", 443, "/p"},
           {"http://h/папка/a b.zip", false, "h", 80, "/%D0%BF%D0%B0%D0%BF%D0%BA%D0%B0/a%20b.zip"},
       }}) {
    auto u = parseHttpUrl(url);
    // Fatal, since the lines below dereference the result.
    ASSERT_TRUE(u.ok()) << url;
    EXPECT_EQ(u->https, https) << url;
    EXPECT_EQ(u->host, host) << url;
    EXPECT_EQ(u->port, port) << url;
    EXPECT_EQ(u->target, target) << url;
  }
  // The host is stored without brackets, so hostPort and origin have to put them back; otherwise
  // the port could not be told from the address.
  auto v6 = parseHttpUrl("http://[::1]:81/x");
  ASSERT_TRUE(v6.ok());
  EXPECT_EQ(v6->hostPort(), "[::1]:81");
  EXPECT_EQ(v6->origin(), "http://[::1]:81");
  // A port equal to the scheme's default is left out of the origin, even when the address spells
  // it out.
  auto plain = parseHttpUrl("https://example.com:443/");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->origin(), "https://example.com");
}

// Ports have to be digits in the range 1 to 65535, so 0, 65536 and "8o" are refused, as are user
// names in the address, an unclosed bracket and a space in the host. The error repeats the address
// unchanged, so for an empty one it ends right after the colon and space.
TEST(HttpUrl, RefusesWhatIsNotAnAbsoluteHttpAddress) {
  for (const char* url :
       {"", "/launcher/launcher.json", "example.com/x", "ftp://example.com/x", "http://",
        "http:///path", "http://:80/", "http://h:0/", "http://h:65536/", "http://h:8o/",
        "http://user:pw@h/", "http://[::1/", "http://a b/", "file:///etc/passwd"}) {
    auto u = parseHttpUrl(url);
    ASSERT_FALSE(u.ok()) << url;
    EXPECT_EQ(u.error().text(), std::string("неверный адрес: ") + url);
  }
}

// The limit is given in seconds with a decimal comma and no trailing zeros: 1250 ms becomes 1,25
// and 7 ms becomes 0,007. Rounding to whole seconds would show the short limits as 0 or 1.
TEST(HttpText, TimeOutShowsTheRealLimitAndCutShowsCounts) {
  struct Case {
    std::chrono::milliseconds limit;
    const char* text;
  };
  for (auto [limit, text] :
       std::array<Case, 4>{{{25000ms, "превышено время ожидания ответа (25 с)"},
                            {500ms, "превышено время ожидания ответа (0,5 с)"},
                            {1250ms, "превышено время ожидания ответа (1,25 с)"},
                            {7ms, "превышено время ожидания ответа (0,007 с)"}}})
    EXPECT_EQ(httpdetail::timeoutText(limit), text);
  EXPECT_EQ(httpdetail::cutText(10, 100), "соединение оборвалось: получено 10 из 100 байт");
  // -1 stands for an undeclared length, so there is no total to name.
  EXPECT_EQ(httpdetail::cutText(7, -1), "соединение оборвалось: получено 7 байт");
}

TEST(Http, GetReturnsFileWithDeclaredLength) {
  const std::string path = webNamespace() + "/files/pack.zip";
  const std::string content = binary(70000, 3);
  webPutFile(path, content);
  HttpClient client;
  auto f = get(client, webBase() + path);
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.status, 200);
  EXPECT_EQ(f.length, static_cast<std::int64_t>(content.size()));
  // Compared inside EXPECT_TRUE so that a failure prints the size and not 70000 bytes of binary
  // data.
  EXPECT_TRUE(f.body == content) << "body differs, " << f.body.size() << " bytes";
}

TEST(Http, RequestArrivesExactlyWithNoHeadersOfOurOwn) {
  struct Case {
    const char* method;
    const char* contentType;
    std::string body;
  };
  // The long body would make libcurl ask for "100 Continue" if we let it.
  const std::vector<Case> cases = {
      {"GET", "", ""},
      {"POST", "application/json; charset=utf-8", R"({"nicks":["Игрок","x\u0000y"]})"},
      {"POST", "application/octet-stream", "длинное тело " + text(5000, 9)},
      {"POST", "", "a=1&b=2"},
  };
  HttpClient client;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& [method, contentType, body] = cases[i];
    // The index gives each case a path of its own, so the log for that path holds exactly one
    // request.
    const std::string path = webNamespace() + "/api/echo" + std::to_string(i);
    webPutRule(path, R"({"body":"ok","contentType":"text/plain"})");
    HttpRequest req;
    req.method = method;
    req.url = webBase() + path;
    req.contentType = contentType;
    req.body = body;
    auto f = fetch(client, req);
    ASSERT_EQ(f.error, "") << method;
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, "ok");

    auto seen = webRequests(path);
    ASSERT_EQ(seen.size(), 1u) << i;
    EXPECT_EQ(seen[0].method, method);
    EXPECT_TRUE(seen[0].body == body) << i;
    const auto& h = seen[0].headers;
    // Tests the first character: an empty string means the request sets no type, and then no such
    // header may arrive.
    if (*contentType) {
      ASSERT_TRUE(h.count("content-type")) << i;
      EXPECT_EQ(h.at("content-type"), contentType);
    } else {
      // h.at would throw for a missing key, but the message after the check is evaluated only when
      // the check fails, that is, when the header is there.
      EXPECT_FALSE(h.count("content-type")) << i << ": " << h.at("content-type");
    }
    for (const char* name :
         {"user-agent", "cookie", "accept", "expect", "referer", "accept-encoding"})
      EXPECT_FALSE(h.count(name)) << i << ": " << name << ": " << h.at(name);
  }
}

// A status such as 404 or 500 is not an error of the exchange: send succeeds and the body stays
// readable, so the caller decides what the status means.
TEST(Http, ErrorStatusesAreNormalResponses) {
  struct Case {
    int status;
    const char* body;
  };
  HttpClient client;
  for (auto [status, body] : std::array<Case, 4>{{{404, "нет такого файла"},
                                                  {500, R"({"servers":[]})"},
                                                  {503, "<html>занято</html>"},
                                                  {201, "created"}}}) {
    const std::string path = webNamespace() + "/status";
    webPutRule(path, rule({{"status", status}, {"body", body}}));
    auto f = get(client, webBase() + path);
    ASSERT_EQ(f.error, "") << status;
    EXPECT_EQ(f.status, status);
    EXPECT_EQ(f.body, body);
    // The length counts bytes, not letters: the 404 text has 16 characters but takes 30 bytes in
    // UTF-8.
    EXPECT_EQ(f.length, static_cast<std::int64_t>(std::string(body).size()));
  }
}

TEST(Http, FollowsUpToTenRedirectsInARow) {
  const std::string path = webNamespace() + "/launcher/launcher.json";
  webPutFile(path, R"({"news":[]})");
  HttpClient client;
  struct Case {
    int hops;
    const char* error;
  };
  // Both sides of the limit are covered: 10 hops ask for "/_redir/9" and arrive, 11 hops ask for
  // "/_redir/10" and fail.
  for (auto [hops, error] :
       std::array<Case, 4>{{{0, ""}, {1, ""}, {10, ""}, {11, "слишком много перенаправлений"}}}) {
    // "/_redir/<n>/x" answers with n + 1 redirects in a row before "/x".
    const std::string url =
        hops == 0 ? webBase() + path : webBase() + "/_redir/" + std::to_string(hops - 1) + path;
    auto f = get(client, url);
    EXPECT_EQ(f.error, error) << hops;
    if (!*error) {
      EXPECT_EQ(f.status, 200) << hops;
      EXPECT_EQ(f.body, R"({"news":[]})") << hops;
    } else {
      // Redirects are followed inside send, so a chain that is too long yields no response at all.
      EXPECT_TRUE(f.sendFailed) << hops;
    }
  }
  // Nothing of the chain is read as the file: only the last hop reaches it, once per success.
  EXPECT_EQ(webRequests(path).size(), 3u);
}

// Cookies could leak in two ways: along the redirect from /login to /home, and from one request of
// the client to the next. Running the chain twice with the same client covers both.
TEST(Http, KeepsNoCookies) {
  const std::string ns = webNamespace();
  webPutRule(ns + "/login", rule({{"status", 302},
                                  {"redirect", ns + "/home"},
                                  {"headers", {{"Set-Cookie", "sid=42; Path=/"}}}}));
  webPutRule(ns + "/home",
             rule({{"body", "home"}, {"headers", {{"Set-Cookie", "seen=1; Path=/"}}}}));
  HttpClient client;
  for (int i = 0; i < 2; ++i) {
    auto f = get(client, webBase() + ns + "/login");
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.body, "home");
  }
  auto seen = webRequests(ns + "/home");
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& r : seen) EXPECT_FALSE(r.headers.count("cookie")) << r.headers.at("cookie");
  ASSERT_EQ(webRequests(ns + "/login").size(), 2u);
  // Only the second login is checked, as no cookie had been handed out before the first.
  EXPECT_FALSE(webRequests(ns + "/login")[1].headers.count("cookie"));
}

TEST(Http, ChunkedBodyHasNoDeclaredLength) {
  const std::string path = webNamespace() + "/chunked";
  const std::string part = "кусок-" + text(300, 5);
  webPutRule(path, rule({{"body", part}, {"chunked", true}, {"repeat", 40}}));
  HttpClient client;
  auto f = get(client, webBase() + path);
  ASSERT_EQ(f.error, "");
  EXPECT_EQ(f.status, 200);
  // A chunked answer carries no total, so its end is known from the last chunk and not from a
  // count.
  EXPECT_EQ(f.length, -1);
  std::string expected;
  for (int i = 0; i < 40; ++i) expected += part;
  EXPECT_TRUE(f.body == expected) << f.body.size() << " bytes";
}

TEST(Http, EmptyBodyEndsAtOnce) {
  const std::string path = webNamespace() + "/empty";
  webPutRule(path, rule({{"body", ""}}));
  HttpClient client;
  auto f = get(client, webBase() + path);
  ASSERT_EQ(f.error, "");
  // A declared length of 0 is a known length and must not be confused with -1.
  EXPECT_EQ(f.length, 0);
  EXPECT_EQ(f.body, "");
}

// Reads by hand because fetch would drop the ten bytes that arrive before the break.
TEST(Http, BodyShorterThanDeclaredFailsOnRead) {
  const std::string path = webNamespace() + "/cut.zip";
  webPutRule(path, rule({{"body", "0123456789"}, {"declaredLength", 100}}));
  HttpClient client;
  auto resp = client.send(getOf(webBase() + path));
  ASSERT_TRUE(resp.ok()) << resp.error().text();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->contentLength, 100);
  std::string got;
  // Smaller than the ten bytes sent, so the data takes at least three reads and the error must
  // come after good ones.
  char buf[4];
  // Starts as a success so the loop can assign to it; after the loop it holds either the error or
  // the 0 of a normal end.
  Result<std::size_t> n = std::size_t{0};
  while ((n = resp->body->read(buf, sizeof buf)).ok() && *n > 0) got.append(buf, *n);
  ASSERT_FALSE(n.ok()) << "the cut body read as complete";
  EXPECT_EQ(n.error().text(), "соединение оборвалось: получено 10 из 100 байт");
  EXPECT_EQ(got, "0123456789");
  // The error stays: a later read does not turn it into a normal end.
  auto again = resp->body->read(buf, sizeof buf);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().text(), n.error().text());
}

TEST(Http, StallFailsAtTheLimit) {
  // The service would keep each stall for a minute; the client must give up at its own limit,
  // whether the stall comes before the headers or in the middle of the body.
  struct Case {
    const char* name;
    nlohmann::json rule;
    bool inSend;
  };
  const std::array<Case, 2> cases{{
      {"before headers", {{"body", "late"}, {"delayMs", 60000}}, true},
      {"mid-body",
       {{"body", std::string(4000, 'x')}, {"stallAfter", 1000}, {"stallMs", 60000}},
       false},
  }};
  // No stall limit is set here, so the one limit of 500 ms covers the wait for the headers and the
  // body alike.
  HttpOptions opts;
  opts.timeout = 500ms;
  HttpClient client(opts);
  for (const auto& [name, r, inSend] : cases) {
    const std::string path = webNamespace() + "/slow";
    webPutRule(path, r.dump());
    auto f = get(client, webBase() + path);
    EXPECT_EQ(f.error, "превышено время ожидания ответа (0,5 с)") << name;
    // A late answer fails in send; a stall after 1000 of the 4000 bytes fails in reading, with the
    // time-out text and not the cut-off one.
    EXPECT_EQ(f.sendFailed, inSend) << name;
  }
}

TEST(Http, StallLimitLetsABodyOutlastTheOverallLimit) {
  // With a stall limit the overall limit ends at the headers: a body that pauses longer than
  // the overall limit (but far shorter than the stall limit) arrives whole, a pause longer
  // than the stall limit fails with the stall limit's time-out, and a late answer still fails
  // in send at the overall limit. The margins are wide so that load never changes the outcome.
  struct Case {
    const char* name;
    nlohmann::json rule;
    std::chrono::milliseconds stall;
    std::string error;  // empty: the whole body arrives
    bool inSend;
  };
  const std::string body = text(4000, 3);
  // The two limits differ in every case, so the number in the error tells which of them ran out:
  // 0,4 is the stall limit, 0,5 the overall one. In the first case the pause of 2000 ms is past
  // 500 ms but well under 20000 ms, so nothing fails.
  const std::vector<Case> cases{
      {"pause below the stall limit",
       {{"body", body}, {"stallAfter", 1000}, {"stallMs", 2000}},
       20000ms,
       "",
       false},
      {"pause beyond the stall limit",
       {{"body", body}, {"stallAfter", 1000}, {"stallMs", 60000}},
       400ms,
       "превышено время ожидания ответа (0,4 с)",
       false},
      {"late headers",
       {{"body", "late"}, {"delayMs", 60000}},
       20000ms,
       "превышено время ожидания ответа (0,5 с)",
       true},
  };
  for (const auto& [name, r, stall, error, inSend] : cases) {
    // The limits are handed over when the client is built, so each case needs its own.
    HttpOptions opts;
    opts.timeout = 500ms;
    opts.stallTimeout = stall;
    HttpClient client(opts);
    const std::string path = webNamespace() + "/slow";
    webPutRule(path, r.dump());
    auto f = get(client, webBase() + path);
    EXPECT_EQ(f.error, error) << name;
    EXPECT_EQ(f.sendFailed, inSend) << name;
    // After a failure fetch leaves the body empty, so there is nothing to compare.
    if (error.empty()) {
      EXPECT_EQ(f.body, body) << name;
    }
  }
}

TEST(Http, UnreachableAndBadAddressesFail) {
  struct Case {
    std::string url;
    std::string error;
  };
  // The first two fail on the network: a refused connection names host and port, a failed lookup
  // names the host alone. Names under ".invalid" are reserved and do not resolve. The other three
  // are refused as addresses, with the same words parseHttpUrl gives.
  const std::vector<Case> cases = {
      {"http://127.0.0.1:1/launcher/launcher.json", "не удалось подключиться к 127.0.0.1:1"},
      {"http://zentar-test.invalid/x", "не удалось найти сервер zentar-test.invalid"},
      {"/launcher/launcher.json", "неверный адрес: /launcher/launcher.json"},
      {"cs16.example.ru/launcher/launcher.json",
       "неверный адрес: cs16.example.ru/launcher/launcher.json"},
      {"", "неверный адрес: "},
  };
  HttpClient client;
  for (const auto& [url, error] : cases) {
    auto f = get(client, url);
    EXPECT_TRUE(f.sendFailed) << url;
    EXPECT_EQ(f.error, error) << url;
  }
}

TEST(Http, LargeBodyStreamsInSmallReads) {
  const std::string path = webNamespace() + "/big.zip";
  // ASCII only, so 1000 characters are 1000 bytes and the position in the unit can be worked out
  // from the byte count.
  const std::string unit = text(1000, 7);
  const int repeat = 5000;  // 5 MB
  webPutRule(path, rule({{"body", unit}, {"repeat", repeat}}));
  HttpClient client;
  auto resp = client.send(getOf(webBase() + path));
  ASSERT_TRUE(resp.ok()) << resp.error().text();
  EXPECT_EQ(resp->contentLength, 1000LL * repeat);
  // An odd read size, so reads never line up with the repeated unit or with buffer sizes.
  std::vector<char> buf(4093);
  std::int64_t total = 0;
  // Mismatches are counted and checked once at the end, which spares five million separate checks
  // and as many messages if the body is wrong.
  std::size_t mismatches = 0, reads = 0;
  for (;;) {
    auto n = resp->body->read(buf.data(), buf.size());
    ASSERT_TRUE(n.ok()) << n.error().text();
    if (*n == 0) break;
    ASSERT_LE(*n, buf.size());
    ++reads;
    // total is still the count before this read, so total + i is the position in the whole body.
    // If the first read fills the buffer, the second starts at 4093, which is index 93 of the
    // unit.
    for (std::size_t i = 0; i < *n; ++i)
      if (buf[i] != unit[static_cast<std::size_t>((total + static_cast<std::int64_t>(i)) % 1000)])
        ++mismatches;
    total += static_cast<std::int64_t>(*n);
  }
  EXPECT_EQ(total, 1000LL * repeat);
  EXPECT_EQ(mismatches, 0u);
  // No read may exceed the buffer, so 5000000 bytes need at least 5000000 / 4093, rounded down to
  // 1221, reads.
  EXPECT_GE(reads, static_cast<std::size_t>(total / 4093));
  // After the end, reading goes on saying so.
  auto after = resp->body->read(buf.data(), buf.size());
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(*after, 0u);
}

TEST(Http, OneClientServesThreadsAtOnce) {
  const std::string ns = webNamespace();
  constexpr int kThreads = 6, kEach = 5;
  for (int t = 0; t < kThreads; ++t) {
    // Size and seed both depend on the thread, so a body delivered to the wrong thread cannot
    // match.
    webPutFile(ns + "/f" + std::to_string(t), binary(20000 + 1000 * t, t));
    webPutRule(ns + "/p" + std::to_string(t), rule({{"body", "принято"}}));
  }
  // Const and shared by reference: the threads call send on the same object with no lock around
  // it.
  const HttpClient client;
  // Sized before the threads start, and each thread writes to its own element, so no lock is
  // needed and no element moves.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      const std::string expected = binary(20000 + 1000 * t, t);
      for (int i = 0; i < kEach; ++i) {
        auto f = get(client, webBase() + ns + "/f" + std::to_string(t));
        if (!f.error.empty() || f.body != expected)
          failures[t] += "GET " + std::to_string(i) + ": " + f.error + "; ";
        auto p = fetch(client, {.method = "POST",
                                .url = webBase() + ns + "/p" + std::to_string(t),
                                .contentType = "text/plain",
                                .body = "поток " + std::to_string(t)});
        if (!p.error.empty() || p.body != "принято")
          failures[t] += "POST " + std::to_string(i) + ": " + p.error + "; ";
      }
    });
  }
  // The failure texts and the request log are read only after every thread has ended.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], "") << "thread " << t;
    auto seen = webRequests(ns + "/p" + std::to_string(t));
    // Exactly five posts per path, each with its own thread's text, shows that none was lost, sent
    // twice or mixed with another thread's.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kEach)) << t;
    for (const auto& r : seen) EXPECT_EQ(r.body, "поток " + std::to_string(t));
  }
}

}  // namespace
}  // namespace zentar
