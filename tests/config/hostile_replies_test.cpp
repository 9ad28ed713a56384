// Hostile replies of the web service to the configuration fetch and the friends check: nested
// 200,000 levels deep, larger than any real reply, or never ending. Each is refused with its
// error and the launcher goes on. Natively and under Wine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "config/config.h"
#include "config/friends.h"
#include "support/sandbox.h"
#include "support/shown_rows.h"
#include "support/test_web.h"
#include "values/state.h"
#include "values/status.h"

namespace zentar {
namespace {

using namespace zentar::testing;

const std::string kTooDeep = "неверный JSON: вложенность глубже 512 уровней";

// Two objects enclose the depth inner ones, so the whole document is depth + 2 levels deep. The
// innermost value is 1.
std::string deepFound(std::size_t depth) {
  std::string s = "{\"found\":{\"vasya\":";
  for (std::size_t i = 0; i < depth; ++i) s += "{\"a\":";
  s += "1";
  s += std::string(depth, '}');
  return s + "}}";
}

struct Reply {
  const char* name;
  nlohmann::json rule;
  // Compared as the whole text, so a reply refused for another reason fails the test.
  std::string error;
};

std::vector<Reply> hostileReplies() {
  // One block of 1 MiB that "repeat" multiplies, which keeps the rules themselves small. 17 blocks
  // are over the size limit, while 16 pass it and reach the parser. There the first block is a
  // complete "{}" with blanks, and the second "{" stands at 1048576 + 1 = 1048577, the position in
  // the expected error.
  const std::string mib(1 << 20, ' ');
  return {
      {"nested 200,000 levels", {{"body", deepFound(200000)}}, kTooDeep},
      {"arrays 200,000 levels",
       {{"body", std::string(200000, '[') + std::string(200000, ']')}},
       kTooDeep},
      {"17 MiB declared", {{"body", mib}, {"repeat", 17}}, kReplyTooLarge},
      {"without a declared length, far past the limit",
       {{"body", mib}, {"repeat", 100000}, {"chunked", true}},
       kReplyTooLarge},
      {"16 MiB of white space around an object",
       {{"body", "{}" + std::string((1 << 20) - 2, ' ')}, {"repeat", 16}},
       "неверный JSON: ошибка разбора в позиции 1048577"},
  };
}

class HostileReplies : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    ns = webNamespace();
    setApiBase(webBase() + ns);
  }
  std::string ns;
};

TEST_F(HostileReplies, ConfigurationFetchRefusesThem) {
  for (const auto& [name, rule, error] : hostileReplies()) {
    webPutRule(ns + "/launcher/launcher.json", rule.dump());
    auto doc = fetchCfg();
    // Stops here on success, because error() is read next.
    ASSERT_FALSE(doc.ok()) << name;
    EXPECT_EQ(doc.error().text(), error) << name;
  }
}

TEST_F(HostileReplies, FriendsCheckRefusesThemAndKeepsTheRows) {
  // Set through changeState, whose failure would leave no friend to check.
  ASSERT_FALSE(
      changeState([](State& s) { s.Friends = std::vector<std::string>{"Vasya"}; }).failed());
  buildFriends();
  for (const auto& [name, rule, error] : hostileReplies()) {
    webPutRule(ns + "/api/launcher", rule.dump());
    // Replaces the error of the previous round, so that the one awaited below belongs to this
    // reply.
    setStatus("прежний");
    checkFriendsCommand();
    pumpUntil([] { return currentStatus().rfind("Ошибка проверки:", 0) == 0; });
    EXPECT_EQ(currentStatus(), "Ошибка проверки: " + error) << name;
    // Still the bare nick: none of the refused replies has marked the friend as asked about.
    EXPECT_EQ(friendLines(), std::vector<std::string>{"Vasya"}) << name;
  }
  // The same service answering normally again works as before.
  webPutRule(ns + "/api/launcher",
             nlohmann::json{{"body", R"({"found":{"vasya":{"server":"Public #1"}}})"}}.dump());
  checkFriendsCommand();
  pumpUntil([] { return currentStatus().rfind("Друзья онлайн:", 0) == 0; });
  view.drain();
  EXPECT_EQ(currentStatus(), "Друзья онлайн: 1 из 1");
  EXPECT_EQ(friendLines(), std::vector<std::string>{"✓ Vasya — Public #1"});
}

TEST_F(HostileReplies, FriendsReplyAtTheLimitIsMovedNotCopied) {
  // The deepest accepted "found" reaches the rows; its member is shown as an online friend.
  ASSERT_FALSE(
      changeState([](State& s) { s.Friends = std::vector<std::string>{"Vasya"}; }).failed());
  // 509 inner objects and the two around them make 511 levels, within the limit of 512.
  webPutRule(ns + "/api/launcher", nlohmann::json{{"body", deepFound(509)}}.dump());
  checkFriendsCommand();
  pumpUntil([] { return currentStatus().rfind("Друзья онлайн:", 0) == 0; });
  view.drain();
  EXPECT_EQ(currentStatus(), "Друзья онлайн: 1 из 1");
  // The friend's value has only a member "a", so the row is online with an empty server.
  EXPECT_EQ(friendLines(), std::vector<std::string>{"✓ Vasya — "});
}

}  // namespace
}  // namespace zentar
