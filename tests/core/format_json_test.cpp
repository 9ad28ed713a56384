/*
 * Checks the text helpers and JSON readers one by one: placeholder formatting, played time,
 * parsing, and typed access to members. The accessors share one rule: a null document, a missing
 * member or one of the wrong type gives an empty value instead of an error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/format.h"
#include "core/json.h"

namespace zentar {
namespace {

TEST(Format, PlaceholdersTakeArgumentsInOrder) {
  // A list fills a single %v, in brackets with blanks between its items.
  EXPECT_EQ(format("start v%v args=%v", "1.4.0",
                   std::vector<std::string>{"zentar.exe", "cs16://1.2.3.4:27015"}),
            "start v1.4.0 args=[zentar.exe cs16://1.2.3.4:27015]");
  EXPECT_EQ(format("Друзья онлайн: %d из %d", 1, 2), "Друзья онлайн: 1 из 2");
  EXPECT_EQ(format("100%% готово"), "100% готово");
  // A wrong number of arguments doesn't fail: a placeholder without one is marked MISSING in
  // place, and a surplus one is appended as EXTRA.
  EXPECT_EQ(format("%v и %v", "один"), "один и %!v(MISSING)");
  EXPECT_EQ(format("%v", "a", 2), "a%!(EXTRA 2)");
  EXPECT_EQ(format("args=%v", std::vector<std::string>{}), "args=[]");
}

TEST(Format, PlayedTime) {
  struct Case {
    double seconds;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are cut, not rounded, so 59.999 stays 0:59. 3907.7 is one hour and 307 seconds,
  // which is 5 minutes and 7, hence 1:05:07. Negative values, NaN and both infinities give 0:00,
  // while a huge finite value stops at 9999 hours.
  for (auto [seconds, text] : {
           Case{0, "0:00"},
           Case{0.99, "0:00"},
           Case{7, "0:07"},
           Case{59.999, "0:59"},
           Case{60, "1:00"},
           Case{247, "4:07"},
           Case{3599.9, "59:59"},
           Case{2732, "45:32"},
           Case{3434, "57:14"},
           Case{3600, "1:00:00"},  // from an hour on ч:мм:сс, never read as minutes
           Case{3665, "1:01:05"},
           Case{3907.7, "1:05:07"},
           Case{36000 + 59 * 60 + 9, "10:59:09"},
           Case{-1, "0:00"},
           Case{std::nan(""), "0:00"},
           Case{-inf, "0:00"},
           Case{inf, "0:00"},
           Case{3.0e38, "9999:00:00"},
       }) {
    EXPECT_EQ(formatPlayed(seconds), text) << seconds;
  }
}

TEST(Json, ParseRejectsByteOrderMarkAndBadText) {
  // The object after the byte order mark is valid, so the mark alone causes the refusal.
  EXPECT_FALSE(parseJson("\xEF\xBB\xBF{}").ok());
  auto bad = parseJson("<html>500</html>");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().text().find("неверный JSON"), std::string::npos);
  EXPECT_TRUE(parseJson("[1,2]").ok());
}

TEST(Json, ObjectParseAcceptsObjectsAndNullOnly) {
  struct Case {
    const char* text;
    bool ok;
    bool isNull;
  };
  // null passes and stays null, so a caller has to expect it besides an object. Empty text is an
  // error, not null.
  for (auto [text, ok, isNull] : std::vector<Case>{{"{}", true, false},
                                                   {"null", true, true},
                                                   {" {\"a\":1} ", true, false},
                                                   {"[]", false, false},
                                                   {"\"text\"", false, false},
                                                   {"42", false, false},
                                                   {"", false, false},
                                                   {"{", false, false}}) {
    auto r = parseJsonObject(text);
    EXPECT_EQ(r.ok(), ok) << text;
    // The value is read only after success, since a refused text has none.
    if (r.ok()) {
      EXPECT_EQ(r->is_null(), isNull) << text;
    }
  }
}

TEST(Json, WrongTypeCountsAsAbsent) {
  Json doc = Json::parse(R"({"s":"text","n":5,"t":true,"f":false,"one":1,"o":{},"a":[],"z":null})");
  EXPECT_EQ(jsonText(&doc, "s"), "text");
  EXPECT_EQ(jsonText(&doc, "n"), "");
  EXPECT_EQ(jsonText(&doc, "missing"), "");
  EXPECT_TRUE(jsonBool(&doc, "t"));
  // Only a real true counts: the number 1 and non-empty text are both false.
  for (auto key : {"f", "one", "s", "z", "missing"}) EXPECT_FALSE(jsonBool(&doc, key)) << key;
  EXPECT_NE(jsonObject(&doc, "o"), nullptr);
  EXPECT_EQ(jsonObject(&doc, "a"), nullptr);
  EXPECT_NE(jsonArray(&doc, "a"), nullptr);
  EXPECT_EQ(jsonArray(&doc, "o"), nullptr);
  // A null member is no array either, the same as a missing one.
  EXPECT_EQ(jsonArray(&doc, "z"), nullptr);
  // Looking into something that is not an object finds nothing.
  Json list = Json::array({1, 2});
  EXPECT_EQ(jsonText(&list, "s"), "");
  EXPECT_EQ(jsonText(nullptr, "s"), "");
}

TEST(Json, ScalarTextOfIds) {
  Json doc = Json::parse(R"({"s":"pack1","i":7,"b":true,"o":{},"z":null})");
  // An id may come as text, number or boolean, and each gives its plain text; an object or null
  // gives an empty one.
  EXPECT_EQ(jsonScalarText(&doc["s"]), "pack1");
  EXPECT_EQ(jsonScalarText(&doc["i"]), "7");
  EXPECT_EQ(jsonScalarText(&doc["b"]), "true");
  EXPECT_EQ(jsonScalarText(&doc["o"]), "");
  EXPECT_EQ(jsonScalarText(&doc["z"]), "");
}

}  // namespace
}  // namespace zentar
