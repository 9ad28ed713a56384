// The test web service answering ranges as a file server does, and the rules a resumed download
// is tried against (a cut, a rule that hands over after N answers), through the launcher's own
// HTTP client on both targets; the request headers and the response's validators and
// Content-Range are the client's too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http.h"
#include "support/fixtures.h"
#include "support/test_web.h"

namespace zentar::testing {
namespace {

using nlohmann::json;

// What one GET brought back. A failed send leaves the defaults; a failed body read keeps the
// status and headers and leaves the body empty.
struct Got {
  int status = 0;
  std::string body, etag, lastModified, contentRange;
  // -1 tells "no response" from a response of zero length.
  std::int64_t length = -1;
  Error error;  // of the body's read
};

// Fails the test only when no response arrives. An error in the middle of the body is handed back
// in Got, because a cut download is a result some tests expect.
Got get(const std::string& path, std::vector<std::pair<std::string, std::string>> headers = {}) {
  static const HttpClient client;
  HttpRequest req;
  req.url = webBase() + path;
  req.headers = std::move(headers);
  Got got;
  auto res = client.send(req);
  if (!res) {
    ADD_FAILURE() << path << ": " << res.error().text();
    return got;
  }
  got.status = res->status;
  got.etag = res->etag;
  got.lastModified = res->lastModified;
  got.contentRange = res->contentRange;
  got.length = res->contentLength;
  auto text = readAll(*res->body);
  if (text) {
    got.body = *text;
  } else {
    got.error = text.error();
  }
  return got;
}

TEST(TestWebRanges, RangesAnsweredAsAFileServerDoes) {
  // Varied bytes make a slice taken at the wrong offset show up in the comparison.
  const std::string data = noise(10000, 11);
  const std::string ns = webNamespace();
  webPutFile(ns + "/data.bin", data);
  // The rule gives f.zip the stored file's content under a path of its own, with validators the
  // test chooses.
  webPutRule(
      ns + "/f.zip",
      json{{"file", ns + "/data.bin"},
           {"ranges", true},
           {"headers", {{"ETag", "\"e1\""}, {"Last-Modified", "Wed, 16 Dec 2026 10:00:00 GMT"}}}}
          .dump());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
    std::string body, contentRange;
  };
  // Range ends are inclusive, so 10-19 is 10 bytes. The last byte of 10000 is 9999, so a range
  // starting at 10000 has nothing to send and gets 416. An If-Range that does not match cancels
  // the range and brings the whole file with 200.
  const std::vector<Case> cases = {
      {"no range", {}, 200, data, ""},
      {"open range", {{"Range", "bytes=9000-"}}, 206, data.substr(9000), "bytes 9000-9999/10000"},
      {"closed range", {{"Range", "bytes=10-19"}}, 206, data.substr(10, 10), "bytes 10-19/10000"},
      {"If-Range matches the ETag",
       {{"Range", "bytes=5000-"}, {"If-Range", "\"e1\""}},
       206,
       data.substr(5000),
       "bytes 5000-9999/10000"},
      {"If-Range of another ETag",
       {{"Range", "bytes=5000-"}, {"If-Range", "\"e0\""}},
       200,
       data,
       ""},
      {"past the end", {{"Range", "bytes=10000-"}}, 416, "", "bytes */10000"},
  };
  for (const auto& c : cases) {
    Got g = get(ns + "/f.zip", c.headers);
    EXPECT_EQ(g.status, c.status) << c.name;
    EXPECT_FALSE(g.error.failed()) << c.name << ": " << g.error.text();
    EXPECT_EQ(g.body, c.body) << c.name;
    EXPECT_EQ(g.contentRange, c.contentRange) << c.name;
    // The validators are expected on every answer, the 416 included.
    EXPECT_EQ(g.etag, "\"e1\"") << c.name;
    EXPECT_EQ(g.lastModified, "Wed, 16 Dec 2026 10:00:00 GMT") << c.name;
  }
  // The client sent exactly what it was given.
  const auto requests = webRequests(ns + "/f.zip");
  // One logged request per case also shows that the client repeated none. It must be an ASSERT,
  // since the lines below index the list.
  ASSERT_EQ(requests.size(), cases.size());
  // Index 3 is the case whose If-Range matches; a case inserted before it would shift this number.
  EXPECT_EQ(requests[3].headers.at("range"), "bytes=5000-");
  EXPECT_EQ(requests[3].headers.at("if-range"), "\"e1\"");
}

// The three requests must run in this order, because each answer uses up a step of the rule chain.
TEST(TestWebRanges, ACutAndAHandOverAfterNAnswers) {
  const std::string data = noise(5000, 12);
  const std::string ns = webNamespace();
  webPutFile(ns + "/data.bin", data);
  // A step with "times" 1 answers once and then gives way to its "then": first a 503, next a body
  // cut after 1000 bytes, and last a ranged answer with a false Content-Range.
  webPutRule(ns + "/f.zip", json{{"status", 503},
                                 {"body", "занят"},
                                 {"times", 1},
                                 {"then",
                                  {{"file", ns + "/data.bin"},
                                   {"cutAfter", 1000},
                                   {"times", 1},
                                   {"then",
                                    {{"file", ns + "/data.bin"},
                                     {"ranges", true},
                                     {"headers", {{"ETag", "\"x\""}}},
                                     {"contentRange", "bytes 1-2/3"}}}}}}
                                .dump());
  Got busy = get(ns + "/f.zip");
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.body, "занят");
  Got cut = get(ns + "/f.zip");
  EXPECT_EQ(cut.status, 200);
  // The length is the one the headers promised, not the 1000 bytes that arrived.
  EXPECT_EQ(cut.length, 5000);
  // The status is still 200, so only the body's read error reveals the cut.
  ASSERT_TRUE(cut.error.failed());
  EXPECT_EQ(cut.error.text(), "соединение оборвалось: получено 1000 из 5000 байт");
  // Resumes where the cut happened. The body is the true remainder, 4000 bytes from offset 1000,
  // while the header claims bytes 1-2 of 3; the client must pass on both as received, leaving the
  // comparison to its caller.
  Got lying = get(ns + "/f.zip", {{"Range", "bytes=1000-"}});
  EXPECT_EQ(lying.status, 206);
  EXPECT_EQ(lying.contentRange, "bytes 1-2/3");
  EXPECT_EQ(lying.body, data.substr(1000));
}

}  // namespace
}  // namespace zentar::testing
