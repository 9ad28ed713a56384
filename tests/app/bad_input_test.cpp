// Damaged files and documents never bring the launcher down: every prefix of a valid file and a
// run of random byte flips goes through the readers, which read them as pinned below.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/news.h"
#include "config/friends.h"
#include "core/json.h"
#include "ui/friends_list.h"
#include "values/state.h"

namespace zentar {
namespace {

const std::string kProfile =
    "{\n \"csPath\": \"C:\\\\Games\\\\CS 1.6\",\n \"nick\": \"\\u003cИгрок\\u003e\",\n \"params\": "
    "\"-w 1280\",\n"
    " \"clientVersion\": \"1.4.2\",\n \"installed\": [\n  \"classic\"\n ],\n \"friends\": []\n}";

const std::string kDoc = R"({"servers":[{"name":"Паблик","ip":"127.0.0.1:27015","main":true}],)"
                         R"("news":[{"date":"16.12","title":"Т","text":"строка\nещё"}],)"
                         R"("found":{"vasya":{"server":"Public #1"}}})";

std::vector<std::string> damaged(const std::string& good) {
  std::vector<std::string> out;
  for (std::size_t n = 0; n <= good.size(); ++n) out.push_back(good.substr(0, n));
  std::mt19937 rng(20261216);
  for (int i = 0; i < 500; ++i) {
    std::string s = good;
    for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips) {
      s[rng() % s.size()] = static_cast<char>(rng() % 256);
    }
    out.push_back(s);
  }
  return out;
}

TEST(BadInput, DamagedProfilesReadWithoutFault) {
  for (const auto& text : damaged(kProfile)) {
    State s;
    decodeState(text, s);
    // Whatever was taken must write out as a well-formed file that reads back the same.
    State back;
    decodeState(encodeState(s), back);
    EXPECT_EQ(back, s);
  }
}

// What the launcher shows of a document: the news page and the friends' rows. A document that
// does not read is shown as none at all (nullptr), so nothing of it reaches the window.
struct Reading {
  std::string error;  // the reader's error text; empty when the document read
  std::string news;
  std::vector<std::string> rows;
};

const std::vector<std::string> kFriends = {"Vasya", "Петя"};
const std::vector<std::string> kNobodyOnline = {"  Vasya — не в сети", "  Петя — не в сети"};

Reading readDocument(const std::string& text) {
  auto doc = parseJsonObject(text);
  const Json* d = doc ? &*doc : nullptr;
  std::vector<std::string> rows;
  for (const FriendPresence& f : presence(kFriends, jsonObject(d, "found"))) {
    rows.push_back(friendLine({f.nick, f.server, f.online, f.asked}));
  }
  return {doc ? std::string() : doc.error().text(), newsText(d), rows};
}

TEST(BadInput, DamagedDocumentsReadAs) {
  struct Case {
    const char* name;
    std::string text;
    Reading want;
  };
  const std::vector<Case> cases = {
      {"the whole document",
       kDoc,
       {"", "[16.12] Т\nстрока\nещё\n\n", {"✓ Vasya — Public #1", "  Петя — не в сети"}}},
      {"cut inside the news",
       kDoc.substr(0, 80),
       {"неверный JSON: ошибка разбора в позиции 81", "", kNobodyOnline}},
      {"a byte-order mark",
       "\xEF\xBB\xBF" + kDoc,
       {"неверный JSON: недопустимый символ в начале (метка порядка байтов)", "", kNobodyOnline}},
      {"an array at the top",
       "[" + kDoc + "]",
       {"неверный JSON: ожидался объект", "", kNobodyOnline}},
      {"the literal null", "null", {"", "", kNobodyOnline}},
      {"news is an object",
       R"({"news":{"date":"16.12","title":"Т","text":"x"}})",
       {"", "", kNobodyOnline}},
      {"news items of the wrong types",
       R"({"news":[{"date":16,"title":null,"text":["x"]},"строка",{"title":"Т"}]})",
       {"", "[] \n\n\n[] \n\n\n[] Т\n\n\n", kNobodyOnline}},
      {"found is an array", R"({"found":["vasya","петя"]})", {"", "", kNobodyOnline}},
      {"found members of the wrong types",
       R"({"found":{"vasya":{"server":7},"петя":"Public"}})",
       {"", "", {"✓ Vasya — ", "✓ Петя — "}}},
      {"found keyed by the nickname as written",
       R"({"found":{"Vasya":{"server":"X"}}})",
       {"", "", kNobodyOnline}},
  };
  for (const auto& c : cases) {
    const Reading got = readDocument(c.text);
    EXPECT_EQ(got.error, c.want.error) << c.name;
    EXPECT_EQ(got.news, c.want.news) << c.name;
    EXPECT_EQ(got.rows, c.want.rows) << c.name;
  }
}

// Every cut and a run of random byte flips: a cut document never reads, a damaged one either
// fails with the reader's text and shows nothing, or reads into rows of the usual shape.
TEST(BadInput, DamagedDocumentsReadWithoutFault) {
  const std::vector<std::string> variants = damaged(kDoc);
  int read = 0;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    const std::string& text = variants[i];
    const Reading got = readDocument(text);
    const bool cut = i < kDoc.size();  // damaged() starts with every proper prefix
    if (cut) {
      EXPECT_EQ(got.error, "неверный JSON: ошибка разбора в позиции " + std::to_string(i + 1))
          << text;
    }
    if (!got.error.empty()) {
      EXPECT_EQ(got.error.rfind("неверный JSON", 0), 0u) << got.error;
      EXPECT_EQ(got.news, "") << text;
      EXPECT_EQ(got.rows, kNobodyOnline) << text;
      continue;
    }
    ++read;
    ASSERT_EQ(got.rows.size(), kFriends.size()) << text;
    for (std::size_t f = 0; f < kFriends.size(); ++f) {
      const std::string& row = got.rows[f];
      EXPECT_TRUE(row == "  " + kFriends[f] + " — не в сети" ||
                  row.rfind("✓ " + kFriends[f] + " — ", 0) == 0)
          << row;
    }
    EXPECT_TRUE(got.news.empty() || got.news.front() == '[') << got.news;
  }
  // The whole document and the flips that hit only text inside strings still read.
  EXPECT_GT(read, 1);
}

}  // namespace
}  // namespace zentar
