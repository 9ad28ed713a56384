/*
 * Exercises the friends feature from its plain functions up to whole commands: the request body,
 * the rows made from a reply's "found" object, the match of a server text to the configuration,
 * and then adding, removing and checking friends against a test web service. The fixture points
 * the API base at a web namespace, and rules or files are put there before a check starts. The
 * command returns before the answer is in, so a test waits for a result status before it reads the
 * rows. Commands act on shared globals: state, selFriend, the status and the view.
 */
#include "config/friends.h"

#include <gtest/gtest.h>

#include <array>

#include "app/commands.h"
#include "config/config.h"
#include "support/sandbox.h"
#include "support/shown_rows.h"
#include "support/shown_rows.h"
#include "support/test_web.h"
#include "ui/friends_list.h"
#include "values/paths.h"
#include "values/state.h"
#include "values/status.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using List = std::vector<std::string>;

TEST(FriendsRequest, CompactBodyWithHtmlSafeEscapes) {
  EXPECT_EQ(friendsRequestBody({"Vasya", "Петя", "<b>&\"q\"", "a\u2028b"}),
            "{\"act\":\"friends_online\",\"nicks\":[\"Vasya\",\"Петя\","
            "\"\\u003cb\\u003e\\u0026\\\"q\\\"\","
            "\"a\\u2028b\"]}");
  // No friends still gives an empty array, not null or a missing member.
  EXPECT_EQ(friendsRequestBody({}), "{\"act\":\"friends_online\",\"nicks\":[]}");
}

// The rows as the friends list reads them aloud.
List lines(const std::vector<FriendPresence>& friends) {
  List out;
  for (const FriendPresence& f : friends) {
    // The fields are passed by position: nick, server, online, asked. With asked false the line is
    // the bare nick; otherwise it starts with a check mark or two blanks.
    out.push_back(friendLine({f.nick, f.server, f.online, f.asked}));
  }
  return out;
}

TEST(FriendsRows, PresenceForms) {
  // Nicks are lowered before the lookup, so "ПЕТЯ" finds "петя", while the key "Kolya" can't be
  // reached by the friend Kolya. Having a member at all means online: an empty object or a plain
  // string only leaves the server text empty.
  Json found = Json::parse(R"({"vasya":{"server":"Public #1"},"Kolya":{"server":"x"},
                               "петя":{},"oleg":"not an object"})");
  const auto five = presence({"Vasya", "Kolya", "ПЕТЯ", "Oleg", "Nobody"}, &found);
  EXPECT_EQ(lines(five), (List{"✓ Vasya — Public #1", "  Kolya — не в сети", "✓ ПЕТЯ — ",
                               "✓ Oleg — ", "  Nobody — не в сети"}));
  // Vasya, ПЕТЯ and Oleg; the last two count although their server is unknown.
  EXPECT_EQ(onlineCount(five), 3);
  // A null "found" still gives a row for the friend, marked as asked and offline.
  EXPECT_EQ(lines(presence({"Vasya"}, nullptr)), List{"  Vasya — не в сети"});
  EXPECT_EQ(onlineCount(presence({"Vasya"}, nullptr)), 0);
}

TEST(FriendsRows, TheServerAFriendPlaysOn) {
  Json found = Json::parse(R"({"vasya":{"server":"Public #1"},"петя":{}})");
  List servers;
  for (const FriendPresence& f : presence({"Vasya", "ПЕТЯ", "Nobody"}, &found)) {
    servers.push_back(f.server);
  }
  // An empty server stands both for an online friend without one and for an offline friend, so it
  // can't be used to tell presence.
  EXPECT_EQ(servers, (List{"Public #1", "", ""}));
  EXPECT_EQ(presence({"Vasya"}, nullptr).at(0).server, "");
}

TEST(FriendsRows, ANickThatLooksOnlineIsNotOnline) {
  // The rows keep presence as data: a nickname that starts with the check mark is still a
  // friend nobody has asked about, with a grey dot.
  const FriendRow row{"✓ Вася", "", false, false};
  EXPECT_EQ(friendLine(row), "✓ Вася");
  // The count goes by the online flag and not by the text of the nick.
  EXPECT_EQ(onlineCount(presence({"✓ Вася"}, nullptr)), 0);
}

TEST(FriendsRows, APresenceServerTextMatchedToAConfiguredServer) {
  // The third entry has no name and can be matched by its address alone; the last is not an object
  // and must not upset the search.
  Json doc = Json::parse(R"({"servers":[{"name":"Public #1","ip":"10.0.0.1:27015"},
                                        {"name":"Зомби","ip":"10.0.0.2:27015"},
                                        {"name":"","ip":"10.0.0.12:27015"},
                                        "not a map"]})");
  struct Case {
    std::string text;
    // Index into "servers", or -1 for no match.
    int want;
  };
  // The fifth text holds the name of entry 1 and the address of entry 2, and gives 2: an address
  // counts inside a longer text, a name must be the whole text. An address needs a boundary on
  // both sides, so an extra digit after the port or before the first number gives -1. Blank text
  // must not match the entry whose name is empty.
  const std::array cases = {
      Case{"Public #1", 0},
      Case{"  public #1 ", 0},          // letter case and blanks aside
      Case{"ЗОМБИ", 1},                 // Cyrillic letter case too
      Case{"10.0.0.2:27015", 1},        // the address alone
      Case{"Зомби (10.0.0.12:27015)", 2},  // an address standing in the text as a word
      Case{"10.0.0.1:270150", -1},      // a longer address is another server
      Case{"110.0.0.1:27015", -1},
      Case{"Public", -1},
      Case{"", -1},
      Case{"   ", -1},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(serverNamed(&doc, text), want) << text;
  EXPECT_EQ(serverNamed(nullptr, "Public #1"), -1);
  Json none = Json::parse(R"({"servers":{"name":"Public #1"}})");
  // "servers" as an object instead of an array holds no servers, even with a fitting name in it.
  EXPECT_EQ(serverNamed(&none, "Public #1"), -1);
}

class Friends : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    ns = webNamespace();
    // Rules are put under the same ns, so ns + "/api/launcher" is the path that the check asks.
    setApiBase(webBase() + ns);
  }
  void typeFriend(const std::string& text) { view.setText(Editor::friendNick, text); }
  void check() {
    checkFriendsCommand();
    waitCheck();
  }
  // Pumps until the status starts with one of the two outcomes of a check. The message shown while
  // it runs starts with neither, and the command sets it before returning, so the result of an
  // earlier check doesn't end the wait.
  void waitCheck() {
    pumpUntil([] {
      std::string s = currentStatus();
      return s.rfind("Друзья онлайн:", 0) == 0 || s.rfind("Ошибка проверки:", 0) == 0;
    });
    view.drain();
  }
  std::string ns;
};

TEST_F(Friends, AddTrimsAndRefusesExactDuplicates) {
  // U+3000, the ideographic space, is trimmed like the ASCII blanks in front.
  typeFriend("  Vasya\u3000");
  addFriendCommand();
  EXPECT_EQ(state.Friends, List{"Vasya"});
  EXPECT_EQ(friendLines(), List{"Vasya"});
  // Only a successful add empties the field; the refused duplicate below leaves its text in place.
  EXPECT_EQ(view.text(Editor::friendNick), "");
  EXPECT_EQ(currentStatus(), "Друг добавлен: Vasya");

  typeFriend("Vasya");
  // A marker status: if it is still there afterwards, the command wrote none of its own.
  setStatus("прежний");
  addFriendCommand();  // exact duplicate: nothing at all
  EXPECT_EQ(state.Friends, List{"Vasya"});
  EXPECT_EQ(view.text(Editor::friendNick), "Vasya");
  EXPECT_EQ(currentStatus(), "прежний");

  typeFriend("vasya");
  addFriendCommand();  // other letter case: another friend
  EXPECT_EQ(state.Friends, (List{"Vasya", "vasya"}));

  // Nothing is left after trimming, so the list stays at two.
  typeFriend(" \t ");
  addFriendCommand();
  EXPECT_EQ(state.Friends->size(), 2u);

  // Decoded into a fresh State, so the comparison is with what was saved and not with what is in
  // memory.
  State onDisk;
  decodeState(readTestFile(statePath), onDisk);
  EXPECT_EQ(onDisk.Friends, (List{"Vasya", "vasya"}));
}

TEST_F(Friends, RemoveSelectedKeepsOrderAndSelectsFirst) {
  state.Friends = List{"a", "b", "c"};
  selFriend = 0;
  removeFriendCommand();
  EXPECT_EQ(state.Friends, (List{"b", "c"}));
  EXPECT_EQ(friendLines(), (List{"b", "c"}));
  EXPECT_EQ(selFriend, 0);
  EXPECT_EQ(currentStatus(), "Удалён: a");

  // Index 1 of {"b", "c"} removes "c". The next removal sets no selection and relies on the
  // command having put it back to 0, which takes "b".
  selFriend = 1;
  removeFriendCommand();
  EXPECT_EQ(state.Friends, List{"b"});
  removeFriendCommand();
  EXPECT_EQ(state.Friends, List{});
  // The emptied list is written as an empty array.
  EXPECT_NE(readTestFile(statePath).find("\"friends\": []"), std::string::npos);

  setStatus("прежний");
  // The list is empty by now, so even index 0 is out of range, like -1 and 5.
  for (int sel : {0, -1, 5}) {
    selFriend = sel;
    removeFriendCommand();  // no valid selection: nothing
  }
  EXPECT_EQ(currentStatus(), "прежний");
}

TEST_F(Friends, CheckShowsWhoIsOnline) {
  state.Friends = List{"Vasya", "Петя"};
  // The answer comes late, so the check's first message is still up when the command returns.
  webPutRule(ns + "/api/launcher",
             R"({"delayMs":300,"body":"{\"found\":{\"vasya\":{\"server\":\"Public #1\"}}}"})");
  checkFriendsCommand();
  EXPECT_EQ(currentStatus(), "Проверяю друзей…");
  waitCheck();
  EXPECT_EQ(currentStatus(), "Друзья онлайн: 1 из 2");
  EXPECT_EQ(friendLines(), (List{"✓ Vasya — Public #1", "  Петя — не в сети"}));
  auto reqs = webRequests(ns + "/api/launcher");
  // One request carries all the nicks.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].body, "{\"act\":\"friends_online\",\"nicks\":[\"Vasya\",\"Петя\"]}");
  EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
}

TEST_F(Friends, CheckAgainstTheServicesOwnPresenceList) {
  state.Friends = List{"Петя", "Ghost"};
  // The list's lower-case nick must still match the friend "Петя", and the row keeps the spelling
  // of the friends list.
  webPutFile(ns + "/api/online.json", R"([{"nick":"петя","server":"Зентар #2"}])");
  check();
  EXPECT_EQ(currentStatus(), "Друзья онлайн: 1 из 2");
  EXPECT_EQ(friendLines(), (List{"✓ Петя — Зентар #2", "  Ghost — не в сети"}));
}

TEST_F(Friends, CheckOutcomes) {
  struct Case {
    const char* name;
    // The reply the test service is to give; without "status" it answers 200.
    std::string rule;
    std::string status;
    List rows;
  };
  // Bare nicks are rows nobody has asked about, which a failed check leaves alone. The rows in
  // nobody were asked about and found offline.
  const List before = {"A", "B"};
  const List nobody = {"  A — не в сети", "  B — не в сети"};
  // An object under "found" decides first: with it even a 404 or 500 is a result, and an empty one
  // means nobody is online. Without it an error status fails the check, and the service's "error"
  // is added only if it is text. At 200 a missing or misshapen "found" counts as nobody online,
  // not as a failure.
  std::vector<Case> cases = {
      {"500 with the service's error",
       R"({"status":500,"body":"{\"error\":\"база недоступна\"}"})",
       "Ошибка проверки: сервис ответил 500 — база недоступна", before},
      {"500 without JSON",
       R"({"status":500,"body":"<html>Internal Server Error</html>"})",
       "Ошибка проверки: сервис ответил 500", before},
      {"500 with an empty body", R"({"status":500,"body":""})",
       "Ошибка проверки: сервис ответил 500", before},
      {"503 with an error that is not text",
       R"({"status":503,"body":"{\"error\":{\"code\":1}}"})",
       "Ошибка проверки: сервис ответил 503", before},
      {"404 without found", R"({"status":404,"body":"{\"error\":\"no\"}"})",
       "Ошибка проверки: сервис ответил 404 — no", before},
      {"400 whose found is not an object",
       R"({"status":400,"body":"{\"found\":[1],\"error\":\"плохой запрос\"}"})",
       "Ошибка проверки: сервис ответил 400 — плохой запрос", before},
      {"404 with found",
       R"({"status":404,"body":"{\"found\":{\"a\":{\"server\":\"S\"}}}"})",
       "Друзья онлайн: 1 из 2", {"✓ A — S", "  B — не в сети"}},
      {"500 with an empty found", R"({"status":500,"body":"{\"found\":{}}"})",
       "Друзья онлайн: 0 из 2", nobody},
      {"200 without found", R"({"body":"{\"error\":\"no\"}"})", "Друзья онлайн: 0 из 2",
       nobody},
      {"found with capitals matches nobody and is not counted",
       R"({"body":"{\"found\":{\"A\":{}}}"})",
       "Друзья онлайн: 0 из 2", nobody},
      {"members that are no friend are not counted",
       R"({"body":"{\"found\":{\"b\":{},\"x\":{},\"y\":{}}}"})",
       "Друзья онлайн: 1 из 2", {"  A — не в сети", "✓ B — "}},
      {"found not an object", R"({"body":"{\"found\":[1]}"})", "Друзья онлайн: 0 из 2",
       nobody},
  };
  for (const auto& c : cases) {
    state.Friends = List{"A", "B"};
    // Puts the rows back to bare nicks, since a case that succeeded leaves its presence on them.
    buildFriends();
    std::string path = webNamespace();
    setApiBase(webBase() + path);
    webPutRule(path + "/api/launcher", c.rule);
    check();
    EXPECT_EQ(currentStatus(), c.status) << c.name;
    EXPECT_EQ(friendLines(), c.rows) << c.name;
  }
}

TEST(FriendsService, ErrorTextIsOneShortLine) {
  struct Case {
    int status;
    const char* reply;  // nullptr: no JSON
    std::string text;
  };
  const std::string longer(130, 'x');
  // The service's text is trimmed and each inner run of white space becomes one blank, U+0085
  // included. If nothing is left, the dash goes too.
  const std::array cases = {
      Case{500, nullptr, "сервис ответил 500"},
      Case{502, R"({})", "сервис ответил 502"},
      Case{500, R"({"error":"  "})", "сервис ответил 500"},
      Case{500, R"({"error":" нет\nбазы\t"})", "сервис ответил 500 — нет базы"},
      Case{429, R"({"error":"a\u0085b"})", "сервис ответил 429 — a b"},
  };
  for (const auto& [status, reply, text] : cases) {
    Json doc = reply ? Json::parse(reply) : Json();
    // No JSON at all is passed as a null pointer, which must give the same text as an object
    // without "error".
    EXPECT_EQ(serviceErrorText(status, reply ? &doc : nullptr), text) << text;
  }
  Json doc{{"error", longer}};
  // Of the 130 characters 120 are kept, and the ellipsis comes on top of them.
  EXPECT_EQ(serviceErrorText(500, &doc),
            "сервис ответил 500 — " + std::string(120, 'x') + "…");
}

TEST_F(Friends, TheCountIsTheFriendsShownOnline) {
  // Two friends who differ only in letter case share one member of "found": both rows are
  // online, and so both are counted.
  state.Friends = List{"Vasya", "Петя", "VASYA", "Оля", "vasya", "Коля"};
  webPutRule(ns + "/api/launcher",
             R"({"body":"{\"found\":{\"vasya\":{\"server\":\"S\"},\"петя\":{}}}"})");
  check();
  EXPECT_EQ(friendLines(), (List{"✓ Vasya — S", "✓ Петя — ", "✓ VASYA — S", "  Оля — не в сети",
                              "✓ vasya — S", "  Коля — не в сети"}));
  // Four rows from two members: Vasya, VASYA and vasya share one, Петя has the other. Counting
  // members would give 2.
  EXPECT_EQ(currentStatus(), "Друзья онлайн: 4 из 6");
  EXPECT_EQ(onlineCount(friendPresence), 4);
}

TEST_F(Friends, CheckErrorsKeepTheRows) {
  state.Friends = List{"A"};
  buildFriends();
  // The status is 200 here, so it is the unreadable body that fails the check.
  webPutRule(ns + "/api/launcher", R"({"body":"<html>oops</html>"})");
  check();
  EXPECT_EQ(currentStatus().rfind("Ошибка проверки: неверный JSON", 0), 0u) << currentStatus();
  EXPECT_EQ(friendLines(), List{"A"});

  // No test service is set up at this address, so the request itself fails and there is no reply
  // to read.
  setApiBase("http://127.0.0.1:1");
  check();
  EXPECT_EQ(currentStatus().rfind("Ошибка проверки: ", 0), 0u);
  // Some reason must follow the prefix; its wording depends on the system.
  EXPECT_GT(currentStatus().size(), std::string("Ошибка проверки: ").size());
}

TEST_F(Friends, NoFriendsSendsNothing) {
  // With an empty list the check still ends in a result status, which waitCheck needs to return.
  check();
  EXPECT_EQ(currentStatus(), "Друзья онлайн: 0 из 0");
  EXPECT_TRUE(friendLines().empty());
  EXPECT_TRUE(webRequests(ns + "/api/launcher").empty());
}

}  // namespace
}  // namespace zentar
