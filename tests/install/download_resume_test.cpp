// Downloads that resume and try again, against the local web service cutting, failing and
// changing its answers: the same cases run natively (libcurl) and under Wine (WinHTTP).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "install/download.h"
#include "install/leftovers.h"
#include "platform/file.h"
#include "support/fixtures.h"
#include "support/sandbox.h"
#include "support/test_web.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::noise;
using testing::readTestFile;
using testing::TempDir;
using testing::webBase;
using testing::webNamespace;
using testing::webPutFile;
using testing::webPutRule;
using testing::webRequests;
using testing::writeTestFile;

namespace fs = std::filesystem;
// Takes the string as UTF-8 on both platforms: a path built from plain char bytes would be read in
// the code page on Windows, and a non-ASCII folder name would come out wrong.
fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// What one fetchFile saw: its error, the progress calls, the retry notes and the pauses asked
// for (none is waited: the pause is the test's).
struct Fetched {
  Error error;
  // Pairs of bytes so far and total, in call order. On a continued download both count the whole
  // file, not just the rest that was asked for.
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  std::vector<int> notes;
  std::vector<std::chrono::milliseconds> pauses;
};

// Runs fetchFile with every callback recording into the result. The pause returns at once, so the
// retry cases take no real seconds; onPause runs inside it, which lets a test change what
// cancelled will answer at the moment between two tries.
Fetched fetch(
    const std::string& url, const std::string& target,
    std::function<bool()> cancelled = [] { return false; }, std::function<void()> onPause = {}) {
  Fetched r;
  FetchOptions o;
  // The callbacks hold r by reference, which is sound because fetchFile calls them before it
  // returns and r lives until the end of this function.
  o.progress = [&](std::int64_t got, std::int64_t total) { r.progress.emplace_back(got, total); };
  o.retryNote = [&](int n) { r.notes.push_back(n); };
  o.cancelled = std::move(cancelled);
  o.pause = [&](std::chrono::milliseconds ms) {
    r.pauses.push_back(ms);
    if (onPause) onPause();
  };
  r.error = fetchFile(url, target, o);
  return r;
}

// The partials in a folder.
std::vector<std::string> partials(const std::string& dir) {
  // The names come in whatever order the folder gives them, so a caller expecting more than one
  // has to sort before comparing.
  std::vector<std::string> out;
  for (const std::string& name : folderNames(dir))
    if (isPartialName(name)) out.push_back(name);
  return out;
}

// Looks the name up exactly as given, so callers pass it in lower case. A header that was not sent
// gives an empty string, which is how the tests check that no range was asked for.
std::string header(const testing::WebRequest& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

// The pauses are pinned here because the other cases compare the recorded ones with 2, 5 and 10
// seconds. Three pauses mean at most four tries: the first and three repeats.
TEST(FetchFile, RetryLineNamesTheTryOfThree) {
  EXPECT_EQ(retryLine(1), "Связь прервалась — повтор 1 из 3…");
  EXPECT_EQ(retryLine(3), "Связь прервалась — повтор 3 из 3…");
  EXPECT_EQ(kRetryPauses[0], 2s);
  EXPECT_EQ(kRetryPauses[1], 5s);
  EXPECT_EQ(kRetryPauses[2], 10s);
}

// A first answer cut at the start, the middle or the last byte; then servers that continue
// (206), ignore the range (200), changed the file, never had a validator, or answer with a
// Content-Range that does not continue. The target always ends as the file published last,
// after one retry; a continuation asks only for the rest.
TEST(FetchFile, CutsTimesServers) {
  // The two bodies differ in both seed and length, so a file stitched together from the two
  // versions cannot pass for either of them.
  const std::string published = noise(300000, 7);
  const std::string republished = noise(280000, 8);
  const auto size = static_cast<std::int64_t>(published.size());
  const json etag1 = {{"ETag", "\"v1\""}};
  const json lastModified = {{"Last-Modified", "Wed, 16 Dec 2026 10:00:00 GMT"}};

  enum class Next { continues, ignoresRange, changed, noValidator, wrongRange, byDate };
  struct Server {
    const char* name;
    Next next;
  };
  const Server servers[] = {{"206", Next::continues},
                            {"200 whole", Next::ignoresRange},
                            {"new ETag", Next::changed},
                            {"no validator", Next::noValidator},
                            {"wrong Content-Range", Next::wrongRange},
                            {"Last-Modified", Next::byDate}};
  // For 300000 bytes the cuts fall at 0, 150000 and 299999: nothing to keep, half the file, and a
  // single byte missing.
  const std::int64_t cuts[] = {0, size / 2, size - 1};

  for (const Server& server : servers) {
    for (std::int64_t cut : cuts) {
      SCOPED_TRACE(std::string(server.name) + ", cut at " + std::to_string(cut));
      TempDir dir;
      // A namespace of its own for every case keeps the request log to that case, so the exact
      // counts below hold.
      const std::string ns = webNamespace();
      webPutFile(ns + "/v1.bin", published);
      webPutFile(ns + "/v2.bin", republished);
      const std::string path = ns + "/pack.zip";
      json validator = etag1;
      if (server.next == Next::noValidator) validator = json::object();
      if (server.next == Next::byDate) validator = lastModified;
      // The well-behaved answer that the others are derived from: the first file, ranges honoured,
      // and the validator if there is one. A rule's "times" and "then" chain answers: after that
      // many uses the next rule takes over.
      json same = {{"file", ns + "/v1.bin"}, {"ranges", true}, {"headers", validator}};
      json then = same;
      std::string expected = published;
      switch (server.next) {
        case Next::ignoresRange:
          // Now the answer to the range request starts from byte 0 again. Appending it to a half
          // already kept would give 450000 bytes, so the download has to start the file over.
          then.erase("ranges");
          break;
        case Next::changed:
          // The kept bytes belong to the old file and must go. With the cut at 299999 the old
          // partial is even longer than the new file of 280000 bytes, so its length alone says
          // nothing about how far the download is.
          then = {{"file", ns + "/v2.bin"}, {"ranges", true}, {"headers", {{"ETag", "\"v2\""}}}};
          expected = republished;
          break;
        case Next::wrongRange:
          // Claims bytes 0 to 9 whatever was asked for, so it never fits a continuation from
          // 150000 or 299999. It is given once; the request after it gets the good answer.
          then["contentRange"] = "bytes 0-9/" + std::to_string(size);
          then["times"] = 1;
          then["then"] = same;
          break;
        default:
          break;
      }
      json first = same;
      // Only the first request is cut; the second gets the answer chosen above.
      first["cutAfter"] = cut;
      first["times"] = 1;
      first["then"] = then;
      webPutRule(path, first.dump());

      const std::string target = dir.file("pack.zip");
      Fetched r = fetch(webBase() + path, target);
      ASSERT_FALSE(r.error.failed()) << r.error.text();
      EXPECT_EQ(readTestFile(target), expected);
      // One note and one 2 s pause even where three requests are made: asking again after a
      // Content-Range that does not fit is not counted as another retry.
      EXPECT_EQ(r.notes, std::vector<int>{1});
      EXPECT_EQ(r.pauses, std::vector<std::chrono::milliseconds>{2s});
      EXPECT_TRUE(partials(dir.path()).empty());
      ASSERT_FALSE(r.progress.empty());
      const auto total = static_cast<std::int64_t>(expected.size());
      EXPECT_EQ(r.progress.back(), std::make_pair(total, total));

      const auto requests = webRequests(path);
      // A continuation needs both kept bytes and a validator to send in If-Range. Without a
      // validator nothing could show that the rest belongs to the same file, so the second request
      // asks for all of it.
      const bool resumable = cut > 0 && server.next != Next::noValidator;
      // The third request follows only when a range was really asked for. After a cut at 0 the
      // second request is a plain one, its odd Content-Range is not held against it, and two
      // requests are enough.
      const std::size_t count = server.next == Next::wrongRange && resumable ? 3 : 2;
      ASSERT_EQ(requests.size(), count);
      EXPECT_EQ(header(requests[0], "range"), "");
      if (resumable) {
        EXPECT_EQ(header(requests[1], "range"), "bytes=" + std::to_string(cut) + "-");
        // The validator object holds one header here, so its first value is the ETag or the date,
        // and If-Range must repeat it unchanged, quotes included.
        EXPECT_EQ(header(requests[1], "if-range"), validator.begin().value().get<std::string>());
      } else {
        EXPECT_EQ(header(requests[1], "range"), "");
        EXPECT_EQ(header(requests[1], "if-range"), "");
      }
      if (count == 3) {
        // After the answer that did not fit, the download asks for the whole file instead of
        // trying the same range again.
        EXPECT_EQ(header(requests[2], "range"), "");
      }
      // A continuation goes on from where the cut left the progress; a fresh start from 0.
      if (resumable && (server.next == Next::continues || server.next == Next::byDate)) {
        // Equal neighbours are allowed, since the total may be reported twice at the end; a drop
        // would mean the count restarted with the continuation.
        for (std::size_t i = 1; i < r.progress.size(); ++i)
          EXPECT_GE(r.progress[i].first, r.progress[i - 1].first) << i;
        EXPECT_EQ(r.progress.back().first, size);
      }
    }
  }
}

TEST(FetchFile, A503TwiceThenTheFile) {
  TempDir dir;
  const std::string body = noise(50000, 3);
  const std::string ns = webNamespace();
  webPutFile(ns + "/f.bin", body);
  webPutRule(
      ns + "/f.zip",
      json{{"status", 503}, {"body", "занят"}, {"times", 2}, {"then", {{"file", ns + "/f.bin"}}}}
          .dump());
  Fetched r = fetch(webBase() + ns + "/f.zip", dir.file("f.zip"));
  ASSERT_FALSE(r.error.failed()) << r.error.text();
  EXPECT_EQ(readTestFile(dir.file("f.zip")), body);
  EXPECT_EQ(r.notes, (std::vector<int>{1, 2}));
  EXPECT_EQ(r.pauses, (std::vector<std::chrono::milliseconds>{2s, 5s}));
  EXPECT_EQ(webRequests(ns + "/f.zip").size(), 3u);
}

TEST(FetchFile, StatusesBelow500AreNotTriedAgain) {
  // The 206 belongs here because the folder is new and no range was asked for: a partial answer to
  // a plain request is an error, not a file.
  for (int status : {404, 403, 410, 206}) {
    SCOPED_TRACE(status);
    TempDir dir;
    const std::string ns = webNamespace();
    webPutRule(ns + "/f.zip", json{{"status", status}, {"body", "нет"}}.dump());
    Fetched r = fetch(webBase() + ns + "/f.zip", dir.file("f.zip"));
    ASSERT_TRUE(r.error.failed());
    EXPECT_EQ(r.error.text(), "сервер вернул " + std::to_string(status));
    EXPECT_TRUE(r.notes.empty());
    EXPECT_TRUE(r.pauses.empty());
    EXPECT_EQ(webRequests(ns + "/f.zip").size(), 1u);
    EXPECT_FALSE(fileExists(dir.file("f.zip")));
  }
}

TEST(FetchFile, FourCutsInARowReportTheLastAndKeepWhatCameForTheNextPress) {
  TempDir dir;
  const std::string body = noise(100000, 4);
  const std::string ns = webNamespace();
  webPutFile(ns + "/f.bin", body);
  const json etag = {{"ETag", "\"abc\""}};
  // No "times", so every answer is cut, 1000 bytes into what it sends rather than into the file.
  // The tries start at 0, 1000, 2000 and 3000 and leave 4000 bytes kept.
  webPutRule(ns + "/f.zip",
             json{{"file", ns + "/f.bin"}, {"ranges", true}, {"headers", etag}, {"cutAfter", 1000}}
                 .dump());
  const std::string url = webBase() + ns + "/f.zip";
  Fetched r = fetch(url, dir.file("f.zip"));
  ASSERT_TRUE(r.error.failed());
  // Each try continued the last and was cut after 1000 more bytes: the fourth had 97000 to go.
  EXPECT_EQ(r.error.text(), "соединение оборвалось: получено 1000 из 97000 байт");
  EXPECT_EQ(r.notes, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(r.pauses, (std::vector<std::chrono::milliseconds>{2s, 5s, 10s}));
  EXPECT_FALSE(fileExists(dir.file("f.zip")));
  const auto kept = partials(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  // The name carries the size of the whole file, 100000, and not the 97000 of the last answer.
  // Otherwise each continuation would look for a partial under a different name.
  EXPECT_EQ(kept[0], partialName(url, 100000, "\"abc\""));
  EXPECT_EQ(readTestFile(joinPath(dir.path(), kept[0])), body.substr(0, 4000));

  // The next press on a line that holds asks only for the rest.
  webPutRule(ns + "/f.zip",
             json{{"file", ns + "/f.bin"}, {"ranges", true}, {"headers", etag}}.dump());
  Fetched next = fetch(url, dir.file("f.zip"));
  ASSERT_FALSE(next.error.failed()) << next.error.text();
  EXPECT_EQ(readTestFile(dir.file("f.zip")), body);
  EXPECT_TRUE(next.notes.empty());
  ASSERT_FALSE(next.progress.empty());
  // The first report already includes the 4000 kept bytes, so the bar goes on from there instead
  // of jumping back.
  EXPECT_GT(next.progress.front().first, 4000);
  EXPECT_EQ(header(webRequests(ns + "/f.zip").back(), "range"), "bytes=4000-");
  EXPECT_TRUE(partials(dir.path()).empty());
}

// The stop comes while the first pause is running, so it has to be looked at again after the pause
// and before the next request: the log must show one request, not two.
TEST(FetchFile, AStopDuringAPauseEndsTheDownloadAndKeepsThePartial) {
  TempDir dir;
  const std::string body = noise(60000, 5);
  const std::string ns = webNamespace();
  webPutFile(ns + "/f.bin", body);
  webPutRule(ns + "/f.zip", json{{"file", ns + "/f.bin"},
                                 {"ranges", true},
                                 {"headers", {{"ETag", "\"e\""}}},
                                 {"cutAfter", 20000}}
                                .dump());
  // Both lambdas share this flag: the pause sets it and cancelled reads it.
  bool closing = false;
  Fetched r = fetch(
      webBase() + ns + "/f.zip", dir.file("f.zip"), [&] { return closing; },
      [&] { closing = true; });
  ASSERT_TRUE(r.error.failed());
  EXPECT_EQ(r.error.text(), kDlStopped);
  EXPECT_EQ(r.notes, std::vector<int>{1});
  EXPECT_EQ(webRequests(ns + "/f.zip").size(), 1u);
  EXPECT_FALSE(fileExists(dir.file("f.zip")));
  EXPECT_EQ(partials(dir.path()).size(), 1u);
}

TEST(FetchFile, AStopBetweenReadsKeepsWhatCame) {
  TempDir dir;
  const std::string body = noise(400000, 6);
  const std::string ns = webNamespace();
  webPutFile(ns + "/f.bin", body);
  webPutRule(
      ns + "/f.zip",
      json{{"file", ns + "/f.bin"}, {"ranges", true}, {"headers", {{"ETag", "\"e\""}}}}.dump());
  // The first progress call turns cancelled on, so the stop lands between two reads of a healthy
  // connection.
  int reads = 0;
  FetchOptions o;
  o.progress = [&](std::int64_t, std::int64_t) { ++reads; };
  o.cancelled = [&] { return reads >= 1; };
  // A stop must not be taken for a broken connection, which would be paused over and tried again.
  o.pause = [](std::chrono::milliseconds) { ADD_FAILURE() << "no pause after a stop"; };
  const Error e = fetchFile(webBase() + ns + "/f.zip", dir.file("f.zip"), o);
  ASSERT_TRUE(e.failed());
  EXPECT_EQ(e.text(), kDlStopped);
  const auto kept = partials(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  const std::string part = readTestFile(joinPath(dir.path(), kept[0]));
  EXPECT_FALSE(part.empty());
  // How much came depends on the size of the first read, so only a non-empty prefix of the body
  // can be expected.
  EXPECT_EQ(part, body.substr(0, part.size()));
}

TEST(FetchFile, OnePartialPerAddressAndOthersLeftAlone) {
  TempDir dir;
  const std::string ns = webNamespace();
  const std::string url = webBase() + ns + "/f.zip";
  const std::string other = webBase() + ns + "/other.zip";
  // Left by earlier runs: this address under two older validators, and another address.
  writeTestFile(joinPath(dir.path(), partialName(url, 5000, "\"old1\"")), std::string(100, 'a'));
  // The two stale partials differ in length, 100 and 200 bytes, so the range in the request log
  // tells which one was offered to the server.
  writeTestFile(joinPath(dir.path(), partialName(url, 5000, "\"old2\"")), std::string(200, 'b'));
  writeTestFile(joinPath(dir.path(), partialName(other, 5000, "\"x\"")), std::string(300, 'c'));
  const std::string body = noise(50000, 9);
  webPutFile(ns + "/f.bin", body);
  webPutRule(ns + "/f.zip", json{{"file", ns + "/f.bin"},
                                 {"ranges", true},
                                 {"headers", {{"ETag", "\"new\""}}},
                                 {"cutAfter", 10000}}
                                .dump());
  // Ends the run at the first pause, after the cut at 10000, so the folder can be looked at while
  // the new partial is still there.
  bool closing = false;
  Fetched r = fetch(
      url, dir.file("f.zip"), [&] { return closing; }, [&] { closing = true; });
  ASSERT_TRUE(r.error.failed());
  auto left = partials(dir.path());
  std::sort(left.begin(), left.end());
  std::vector<std::string> want = {partialName(url, 50000, "\"new\""),
                                   partialName(other, 5000, "\"x\"")};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
  // The stale ones were asked against once (one of them), found changed, and dropped.
  const auto requests = webRequests(ns + "/f.zip");
  // One request is enough: the stale validator in If-Range makes the server send the new file from
  // the start in that same answer, and its first 10000 bytes become the new partial.
  ASSERT_EQ(requests.size(), 1u);
  const std::string range = header(requests[0], "range");
  EXPECT_TRUE(range == "bytes=100-" || range == "bytes=200-") << range;
  EXPECT_EQ(readTestFile(joinPath(dir.path(), partialName(url, 50000, "\"new\""))),
            body.substr(0, 10000));
}

TEST(FetchFile, PartialNamesAreRecognised) {
  const std::string url = "http://127.0.0.1:1/skins/a.zip";
  EXPECT_TRUE(isPartialName(partialName(url, 10, "\"e\"")));
  // An unknown size, -1, and an empty validator still have to give a name that is recognised, or
  // such a partial would never be cleaned up.
  EXPECT_TRUE(isPartialName(partialName(url, -1, "")));
  // With an address given, the name must also belong to that address; one more character in it is
  // enough to say no.
  EXPECT_TRUE(isPartialName(partialName(url, 10, "\"e\""), &url));
  const std::string other = url + "x";
  EXPECT_FALSE(isPartialName(partialName(url, 10, "\"e\""), &other));
  // Each name breaks one part of the pattern: nothing after the prefix, letters beyond f in the
  // tail or the long hex run, no size, a lone hex digit at the end, another extension, another
  // prefix.
  for (const char* bad :
       {"zentar_part_.part", "zentar_part_0123456789abcdef-10-zz.part",
        "zentar_part_0123456789abcdeg-10-.part", "zentar_part_0123456789abcdef--.part",
        "zentar_part_0123456789abcdef-10-2.part", "zentar_part_0123456789abcdef-10-22.zip",
        "other.part"})
    EXPECT_FALSE(isPartialName(bad)) << bad;
  EXPECT_TRUE(isLauncherTemp(partialName(url, 10, "\"e\"")));
}

TEST(FetchFile, PartialsStayAWeekOtherLeftoversAnHour) {
  TempDir dir;
  struct Case {
    std::string name;
    int hoursAgo;
    bool stays;
  };
  const std::string url = "http://127.0.0.1:1/a.zip";
  // The addresses differ by a suffix so that each partial gets its own file. Partials of 2 and 144
  // hours stay and one of 169 hours goes, just past the 168 of a week; the other leftover goes at
  // 2 hours, an age a partial survives.
  const std::vector<Case> cases = {
      {partialName(url, 10, "\"a\""), 2, true},
      {partialName(url + "1", 10, "\"a\""), 6 * 24, true},
      {partialName(url + "2", 10, "\"a\""), 7 * 24 + 1, false},
      {"zentar_new.exe", 2, false},
  };
  for (const auto& [name, hoursAgo, stays] : cases) {
    const std::string path = joinPath(dir.path(), name);
    writeTestFile(path, "x");
    // Has to come after the write, which would set the time back to now.
    fs::last_write_time(u8(path), fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
  }
  EXPECT_EQ(removeLeftovers(dir.path()), 2);
  for (const auto& [name, hoursAgo, stays] : cases)
    EXPECT_EQ(fileExists(joinPath(dir.path(), name)), stays) << name;
}

}  // namespace
}  // namespace zentar
