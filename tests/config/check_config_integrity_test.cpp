// check-config on the optional size and digest keys and the client's manifest address.
#include <gtest/gtest.h>

#include <string>

#include "config/check_config.h"

namespace zentar {
namespace {

// Gives one line per problem with its kind and path but not its message, so these tests do not
// depend on the wording.
std::string describe(const std::vector<ConfigProblem>& ps) {
  std::string out;
  for (const auto& p : ps) out += (p.error ? "E " : "W ") + p.path + "\n";
  return out;
}

// Each of the nine key sets is merged into each of three places, which makes 27 documents. A
// digest is 64 hex digits in either case; a size is a whole number from 0 up, not a string.
TEST(CheckConfigIntegrity, SizesAndDigestsOfPacksClientAndLauncher) {
  const std::string sha(64, 'a');
  const struct {
    Json keys;
    bool ok;
  } cases[] = {
      {{{"sha256", sha}, {"size", 10}}, true},
      {{{"sha256", std::string(64, 'F')}}, true},
      {{{"size", 0}}, true},
      {{{"sha256", sha.substr(1)}}, false},
      {{{"sha256", sha + "0"}}, false},
      {{{"sha256", 5}}, false},
      {{{"size", -1}}, false},
      {{{"size", 1.5}}, false},
      {{{"size", "10"}}, false},
  };
  for (const auto& [keys, ok] : cases) {
    for (const char* where : {"skins", "client", "launcher"}) {
      // Built anew for each turn and valid without the added keys, so a reported problem can come
      // only from them.
      Json doc = {{"servers", Json::array({{{"name", "A"}, {"ip", "203.0.113.5:27015"}}})},
                  {"client", {{"url", "/c.zip"}, {"version", "1"}}},
                  {"launcher", {{"url", "/l.exe"}, {"version", "1.0"}}},
                  {"skins", Json::array({{{"id", "p"}, {"name", "P"}, {"url", "/p.zip"}}})}};
      // Packs are in an array, the other two are plain objects. The reference makes update()
      // change the document itself.
      Json& entry = std::string(where) == "skins" ? doc["skins"][0] : doc[where];
      entry.update(keys);
      const std::string got = describe(checkConfig(doc));
      EXPECT_EQ(got.empty(), ok) << where << " " << keys.dump() << "\n" << got;
      if (!ok) {
        const std::string at = std::string(where) == "skins" ? "skins[0]." : std::string(where) + ".";
        // The bad sets hold one key each, so the first key is the one at fault.
        EXPECT_NE(got.find("E " + at + keys.begin().key()), std::string::npos) << got;
      }
    }
  }
}

TEST(CheckConfigIntegrity, AClientWithAManifestNeedsNoZip) {
  Json base = {{"servers", Json::array({{{"name", "A"}, {"ip", "203.0.113.5:27015"}}})},
               {"launcher", {{"url", "/l.exe"}, {"version", "1.0"}}}};
  Json doc = base;
  doc["client"] = {{"manifest", "/client/manifest.json"}, {"version", "1"}};
  EXPECT_EQ(describe(checkConfig(doc)), "");
  // Without its leading slash the manifest address is itself the error; client.url is still not
  // asked for.
  doc["client"]["manifest"] = "client/manifest.json";
  EXPECT_EQ(describe(checkConfig(doc)), "E client.manifest\n");
  // With neither address, the missing one is reported as client.url.
  doc["client"] = {{"version", "1"}};
  EXPECT_EQ(describe(checkConfig(doc)), "E client.url\n");
}

}  // namespace
}  // namespace zentar
