// The demo site's covers, made as scripts/demo.sh makes them: served by the local web service,
// fetched by the launcher's own HTTP client at the addresses the document names, decoded by the
// launcher's cover decoder; and the document still passes the administrator's check.
#include "demo/demo_site.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/check_config.h"
#include "platform/file.h"
#include "platform/http.h"
#include "support/fixtures.h"
#include "support/sandbox.h"
#include "ui/covers.h"
#include "web/web_server.h"

namespace zentar::tools {
namespace {

using zentar::testing::readTestFile;
using zentar::testing::TempDir;
using zentar::testing::writeTestFile;

TEST(DemoSite, CoversAreServedAtTheServicesAddressAndDecode) {
  TempDir site;
  ASSERT_FALSE(makeDir(site.file("launcher")).failed());
  const std::string source =
      readTestFile(zentar::testing::sourceDir() + "/tools/demo/site/launcher/launcher.json");
  ASSERT_FALSE(source.empty());
  writeTestFile(joinPath(site.file("launcher"), "launcher.json"), source);

  WebServer server({.siteDir = site.path()});
  ASSERT_TRUE(server.start());
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  ASSERT_EQ(makeDemoSite(site.path(), base + "/"), "");

  const std::string text = readTestFile(joinPath(site.file("launcher"), "launcher.json"));
  for (const auto& p : checkConfigText(text)) EXPECT_FALSE(p.error) << p.path << ": " << p.text;
  auto doc = parseJson(text);
  ASSERT_TRUE(doc);
  // Every pack has its cover, and everything else of the document is as it was.
  const auto covers = coverAddresses(*doc);
  ASSERT_EQ(covers.size(), jsonArray(&*doc, "skins")->size());
  Json without = *doc;
  for (auto& pack : without["skins"]) pack.erase("img");
  EXPECT_EQ(without, *parseJson(source));

  const HttpClient client;
  std::set<std::string> kinds;
  for (const auto& [path, url] : covers) {
    // Absolute, with the service's own port: the launcher uses "img" as it stands.
    EXPECT_EQ(url.rfind(base + "/covers/", 0), 0u) << path << ": " << url;
    auto res = client.send({"GET", url, "", ""});
    ASSERT_TRUE(res) << url << ": " << res.error().text();
    EXPECT_EQ(res->status, 200) << url;
    auto body = readAll(*res->body);
    ASSERT_TRUE(body) << url;
    EXPECT_LT(body->size(), 64u * 1024) << url << ": small, as a demo's cover should be";
    const bool png = body->rfind("\x89PNG\r\n\x1a\n", 0) == 0;
    const bool jpeg = body->rfind("\xff\xd8\xff", 0) == 0;
    EXPECT_TRUE(png != jpeg) << url;
    EXPECT_EQ(png, url.substr(url.size() - 4) == ".png") << url;
    kinds.insert(png ? "png" : "jpeg");
    auto picture = decodeCover(*body);
    ASSERT_TRUE(picture) << url << ": " << picture.error().text();
    EXPECT_EQ(picture->x1 - picture->x0, 320) << url;
    EXPECT_EQ(picture->y1 - picture->y0, 176) << url;
    // A picture, not a flat fill: its thumbnail has more than a handful of colours.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < picture->pix.size(); i += 4 * 97) {
      colours.insert(picture->pix[i] | picture->pix[i + 1] << 8 | picture->pix[i + 2] << 16);
    }
    EXPECT_GT(colours.size(), 20u) << url;
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"jpeg", "png"}));
  server.stop();
}

TEST(DemoSite, TheSameCoversOnEveryRun) {
  for (const DemoCover& c : demoCovers()) {
    const std::string first = coverBytes(c);
    EXPECT_FALSE(first.empty()) << c.file;
    EXPECT_EQ(coverBytes(c), first) << c.file;
  }
  EXPECT_EQ(coverBytes({"no-such-pack", "x.jpg"}), "");
}

TEST(DemoSite, ASiteWithoutItsDocumentIsRefused) {
  TempDir site;
  const std::string problem = makeDemoSite(site.path(), "http://127.0.0.1:1");
  EXPECT_NE(problem.find("launcher.json"), std::string::npos) << problem;
}

}  // namespace
}  // namespace zentar::tools
