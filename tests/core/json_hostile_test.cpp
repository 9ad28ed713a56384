// Hostile JSON documents against the one reader every document goes through: nesting far past
// any real document (200,000 levels, as a hostile web service or a damaged file may send), and
// values so deep that walking them recursively would overflow the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json.h"

namespace zentar {
namespace {

std::string nested(std::size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string s;
  s.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) s += open;
  s += inner;
  for (std::size_t i = 0; i < depth; ++i) s += close;
  return s;
}

constexpr std::size_t kHostileDepth = 200000;
const std::string kTooDeep = "неверный JSON: вложенность глубже 512 уровней";

TEST(JsonHostile, NestingPastTheLimitIsRefusedAtAnyDepth) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // empty: parses
  };
  const std::size_t limit = static_cast<std::size_t>(kJsonMaxDepth);
  const std::vector<Case> cases = {
      {"arrays at the limit", nested(limit, "[", "1", "]"), ""},
      {"objects at the limit", nested(limit, "{\"a\":", "1", "}"), ""},
      {"arrays one past the limit", nested(limit + 1, "[", "", "]"), kTooDeep},
      {"objects one past the limit", nested(limit + 1, "{\"a\":", "null", "}"), kTooDeep},
      {"200,000 arrays", nested(kHostileDepth, "[", "", "]"), kTooDeep},
      {"200,000 objects", nested(kHostileDepth, "{\"a\":", "{}", "}"), kTooDeep},
      {"200,000 mixed", nested(kHostileDepth / 2, "[{\"k\":", "0", "}]"), kTooDeep},
      {"200,000 opened, never closed", std::string(kHostileDepth, '['), kTooDeep},
      {"deep inside a friends reply",
       "{\"found\":" + nested(kHostileDepth, "{\"x\":", "1", "}") + "}", kTooDeep},
      {"deep after a broken start", "{\"a\":[1,]" + nested(kHostileDepth, "[", "", "]") + "}",
       "неверный JSON: ошибка разбора в позиции 9"},
  };
  for (const auto& [name, text, error] : cases) {
    auto doc = parseJson(text);
    if (error.empty()) {
      EXPECT_TRUE(doc.ok()) << name << ": " << doc.error().text();
    } else {
      ASSERT_FALSE(doc.ok()) << name;
      EXPECT_EQ(doc.error().text(), error) << name;
    }
    auto ordered = parseOrderedJson(text);
    EXPECT_EQ(ordered.ok(), doc.ok()) << name;
    if (!ordered.ok()) {
      EXPECT_EQ(ordered.error().text(), error) << name;
    }
    auto object = parseJsonObject(text);
    if (!error.empty()) {
      ASSERT_FALSE(object.ok()) << name;
      EXPECT_EQ(object.error().text(), error) << name;
    }
  }
}

TEST(JsonHostile, ValuesAtTheLimitCopyPrintAndCompare) {
  // The deepest value the reader lets through (an object and an array per step, 512 levels)
  // still goes through the library's recursive walks.
  const std::string text =
      nested(static_cast<std::size_t>(kJsonMaxDepth / 2), "{\"a\":[", "7", "]}");
  auto doc = parseJson(text);
  ASSERT_TRUE(doc.ok()) << doc.error().text();
  const Json copy = *doc;
  EXPECT_EQ(copy, *doc);
  EXPECT_EQ(copy.dump(), text);
}

TEST(JsonHostile, DeepValuesAreDestroyedWithoutRecursion) {
  // Built by moving, never by parsing or copying: the library's destructor must flatten the
  // tree on the heap, or this overflows the stack (2 MB threads on Windows).
  Json v = 1;
  for (std::size_t i = 0; i < kHostileDepth; ++i) {
    Json outer = Json::array();
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  Json moved = std::move(v);
  EXPECT_TRUE(moved.is_array());
  moved = nullptr;  // the whole chain goes here
  EXPECT_TRUE(moved.is_null());
}

}  // namespace
}  // namespace zentar
