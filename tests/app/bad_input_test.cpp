// Damaged files and documents never bring the launcher down: every prefix of a valid file and a
// run of random byte flips goes through the readers without a fault.
#include <gtest/gtest.h>

#include <random>

#include "app/news.h"
#include "app/values/state.h"
#include "config/friends.h"
#include "core/json.h"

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

TEST(BadInput, DamagedDocumentsReadWithoutFault) {
  int parsed = 0;
  for (const auto& text : damaged(kDoc)) {
    auto doc = parseJsonObject(text);
    if (!doc) continue;
    ++parsed;
    (void)newsText(&*doc);
    (void)presenceRows({"Vasya", "Петя"}, jsonObject(&*doc, "found"));
  }
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace zentar
