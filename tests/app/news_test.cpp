#include "app/news.h"

#include <gtest/gtest.h>

#include "config/config.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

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
  Json nullDoc;
  EXPECT_EQ(newsText(&nullDoc), "");
  EXPECT_EQ(newsText(nullptr), "");
}

class NewsPage : public testing::SpineTest {};

TEST_F(NewsPage, BuildSetsTheEditorFromCfg) {
  publishCfg(Json::parse(R"({"news":[{"date":"1","title":"t","text":"x"}]})"));
  view.setText(Widget::newsView, "old");
  buildNews();
  EXPECT_EQ(view.text(Widget::newsView), "[1] t\nx\n\n");
  publishCfg(Json::parse(R"({"news":7})"));
  buildNews();
  EXPECT_EQ(view.text(Widget::newsView), "");  // a malformed news value clears the page
}

}  // namespace
}  // namespace zentar
