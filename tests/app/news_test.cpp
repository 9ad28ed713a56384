/*
 * Checks the way from the configuration's "news" list to the text in the news editor. newsText is
 * given lists of good and bad shapes, and capEditorText strings whose length in bytes is known.
 * newsOf builds larger documents, whose newsEditorText result is held against the uncut newsText
 * of the same document. The page tests go the whole way: publishCfg sets the document, buildNews
 * reads it and the view gives the text back, so publishing has to come before building.
 */
#include "app/news.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "core/unicode.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

// An item becomes "[date] title", a line feed, the text and two more line feeds. A field that is
// absent or not a text counts as empty while the fixed parts stay, so the bare element "plain"
// still gives "[] \n\n\n".
TEST(News, TextFromItems) {
  struct Case {
    const char* name;
    const char* doc;
    std::string want;
  };
  std::vector<Case> cases = {
      {"no news key", R"({"servers":[]})", ""},
      {"empty list", R"({"news":[]})", ""},
      {"news not a list", R"({"news":{"date":"1"}})", ""},
      {"two items",
       R"({"news":[{"date":"14.12","title":"Вайп","text":"Сегодня"},{"date":"15.12","title":"Турнир","text":"Запись"}]})",
       "[14.12] Вайп\nСегодня\n\n[15.12] Турнир\nЗапись\n\n"},
      {"no date", R"({"news":[{"title":"T","text":"x"}]})", "[] T\nx\n\n"},
      {"element is text", R"({"news":["plain"]})", "[] \n\n\n"},
      {"date is a number", R"({"news":[{"date":20261214,"title":"T","text":"x"}]})", "[] T\nx\n\n"},
      {"own line feeds kept", R"({"news":[{"date":"d","title":"t","text":"a\nb\n"}]})",
       "[d] t\na\nb\n\n\n"},
  };
  for (const auto& c : cases) {
    Json doc = Json::parse(c.doc);
    EXPECT_EQ(newsText(&doc), c.want) << c.name;
  }
  // A default Json is null, not an empty object, and a null pointer means no document at all; both
  // give an empty text.
  Json nullDoc;
  EXPECT_EQ(newsText(&nullDoc), "");
  EXPECT_EQ(newsText(nullptr), "");
}

// The cut on character boundaries: 1-, 2-, 3- and 4-byte characters, at and around the cap.
TEST(News, EditorTextCap) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t max;
    std::string want;
  };
  // Sizes are in bytes and the ellipsis itself takes 3 of them. With a cap of 10, 11 letters keep
  // 10 - 3 = 7; with a cap of 2 not even the ellipsis fits and nothing is left.
  const std::vector<Case> cases = {
      {"shorter than the cap", "abc", 10, "abc"},
      {"exactly the cap", "abcdefghij", 10, "abcdefghij"},
      {"one byte over", "abcdefghijk", 10, "abcdefg…"},
      {"empty", "", 0, ""},
      {"cap smaller than the ellipsis", "abcd", 2, ""},
      {"cap equal to the ellipsis", "abcd", 3, "…"},
      // "Вайп" is 8 bytes: 5 bytes of room end inside "й", which is left out whole.
      {"Cyrillic, cut inside a letter", "Вайп турнир", 8, "Ва…"},
      {"Cyrillic, cut between letters", "Вайп турнир", 7, "Ва…"},
      {"three-byte characters", "€€€€", 9, "€€…"},
      {"three-byte characters, one byte short", "€€€€", 8, "€…"},
      {"four-byte character", "a😀b😀", 7, "a…"},
      {"four-byte character kept", "a😀b😀", 8, "a😀…"},
  };
  for (const auto& c : cases) {
    const std::string got = capEditorText(c.text, c.max);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_LE(got.size(), c.max) << c.name;
    EXPECT_TRUE(validUtf8(got)) << c.name;
  }
}

// Dates run "1.12", "2.12" and so on, which lets a test find where an item starts. Letters are
// added whole, so a size that is not a multiple of the letter's bytes is overshot. The letter must
// not be empty, or the loop would not end.
Json newsOf(int items, std::size_t textBytes, const std::string& letter = "ж") {
  Json list = Json::array();
  for (int i = 0; i < items; ++i) {
    std::string text;
    while (text.size() < textBytes) text += letter;
    list.push_back({{"date", std::to_string(i + 1) + ".12"}, {"title", "Новость"}, {"text", text}});
  }
  return {{"news", list}};
}

// Whole items while they fit; the first that does not is cut with "…", the rest left out.
TEST(News, EditorTextKeepsWholeItemsWhileTheyFit) {
  struct Case {
    const char* name;
    int items;
    std::size_t textBytes, max;
    // For the fifty items, one is 22 bytes of heading, 18432 of text and 2 line feeds, 18456 in
    // all. Three make 55368, and a fourth would pass 65536.
    int wholeItems;  // -1: the whole text, uncut
  };
  const std::vector<Case> cases = {
      {"small news untouched", 20, 100, 64 * 1024, -1},
      {"exactly at the cap", 2, 100, 0, -1},  // max set to the text's own size below
      {"fifty items of 18 KB", 50, 18 * 1024, 64 * 1024, 3},
      {"one item larger than the cap", 1, 100 * 1024, 64 * 1024, 0},
      {"second item cut", 2, 1000, 1500, 1},
  };
  // Taken by value, because a zero max is replaced below.
  for (auto c : cases) {
    Json doc = newsOf(c.items, c.textBytes);
    const std::string full = newsText(&doc);
    if (c.max == 0) c.max = full.size();
    const std::string got = newsEditorText(&doc, c.max);
    EXPECT_LE(got.size(), c.max) << c.name;
    EXPECT_TRUE(validUtf8(got)) << c.name;
    if (c.wholeItems < 0) {
      EXPECT_EQ(got, full) << c.name;
      continue;
    }
    // The whole items are the full text's beginning; the next item's start is there, cut.
    std::string whole;
    // Items rendered one at a time can simply be joined, since newsText puts nothing between them
    // beyond each item's own ending.
    for (int i = 0; i < c.wholeItems; ++i) {
      Json one = newsOf(c.items, c.textBytes);
      Json item{{"news", Json::array({one["news"][i]})}};
      whole += newsText(&item);
    }
    // Stops the case here if the text is too short, as the substr calls below count back 3 bytes
    // for the ellipsis.
    ASSERT_GE(got.size(), whole.size() + 3) << c.name;
    EXPECT_EQ(got.substr(0, whole.size()), whole) << c.name;
    EXPECT_EQ(got.substr(got.size() - 3), "…") << c.name;
    EXPECT_EQ(full.substr(0, got.size() - 3), got.substr(0, got.size() - 3)) << c.name;
    // A cut on a character boundary wastes at most 3 bytes, the case of a four-byte character; a
    // larger gap means text was dropped without need.
    EXPECT_GT(got.size(), c.max - 4) << c.name << ": the cut item fills the room left";
    const std::string next = "[" + std::to_string(c.wholeItems + 1) + ".12] ";
    EXPECT_EQ(got.find(next, whole.size()), whole.size()) << c.name;
    EXPECT_EQ(got.find("[" + std::to_string(c.wholeItems + 2) + ".12] "), std::string::npos)
        << c.name;
  }
}

class NewsPage : public testing::SpineTest {};

// The editor gets the capped text: 50 items of 18 KB (about 1 MB) become at most 64 KB.
TEST_F(NewsPage, BuildGivesTheEditorAtMostTheCap) {
  publishCfg(newsOf(50, 18 * 1024));
  buildNews();
  const std::string got = view.text(Editor::news);
  EXPECT_LE(got.size(), kEditorTextMax);
  EXPECT_EQ(got.substr(got.size() - 3), "…");
  // Searching backwards from position 0 can match only at the very start, so this is a "starts
  // with" check.
  EXPECT_EQ(got.rfind("[1.12] Новость\n", 0), 0u);
}

TEST_F(NewsPage, BuildSetsTheEditorFromCfg) {
  publishCfg(Json::parse(R"({"news":[{"date":"1","title":"t","text":"x"}]})"));
  // The old text shows that building replaces what the editor held and does not add to it.
  view.setText(Editor::news, "old");
  buildNews();
  EXPECT_EQ(view.text(Editor::news), "[1] t\nx\n\n");
  publishCfg(Json::parse(R"({"news":7})"));
  buildNews();
  EXPECT_EQ(view.text(Editor::news), "");  // a malformed news value clears the page
}

}  // namespace
}  // namespace zentar
