/*
 * Checks that a configuration document encoded with its local fetch time decodes to the same
 * document, and that the time is shown as day.month hour:minute.
 */
#include "config/cfg_copy.h"

#include <gtest/gtest.h>

namespace zentar {
namespace {

TEST(CfgCopy, WrittenAndReadBack) {
  struct Case {
    const char* name;
    Json doc;
    LocalTime at;
    std::string stamp;
  };
  const std::vector<Case> cases = {
      {"a document",
       Json::parse(R"({"servers":[{"name":"Паблик <1>","ip":"h:1","main":true}],"x":1.5e300})"),
       {2026, 12, 17, 21, 4, 33},
       "17.12 21:04"},
      {"null, an empty configuration", Json(), {2024, 2, 29, 0, 0, 0}, "29.02 00:00"},
      {"an empty object", Json::object(), {2027, 1, 5, 9, 7, 0}, "05.01 09:07"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto back = decodeCfgCopy(encodeCfgCopy(c.doc, c.at));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->doc, c.doc);
    EXPECT_EQ(cfgCopyStamp(back->fetched), c.stamp);
    // The stamp shows no year, so the year is checked by itself.
    EXPECT_EQ(back->fetched.year, c.at.year);
  }
  // Fixes the stored text: the 33 seconds are dropped and Cyrillic stays unescaped.
  EXPECT_EQ(encodeCfgCopy(Json::parse(R"({"a":"б"})"), {2026, 12, 17, 21, 4, 33}),
            R"({"fetched":"2026-12-17 21:04","config":{"a":"б"}})");
}

}  // namespace
}  // namespace zentar
