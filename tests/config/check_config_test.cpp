/*
 * Checks the configuration checker by the kind, path and wording of the problems it finds, and the
 * launcher's update notice by comparing versions. Most tests take a fresh copy of one good
 * document, spoil a value and expect an exact list back, so both a missed mistake and a second
 * report of the same one fail. Parsed documents go to checkConfig; raw text goes to
 * checkConfigText, where parsing itself can be the problem. Server addresses come from lists
 * shared with other code, which ties the checker to the launcher's rule.
 */
#include "config/check_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "support/fixtures.h"
#include "support/server_addresses.h"

namespace zentar {
namespace {

// A document that the launcher reads whole, as the administrator's README shows it.
const char* const kGood = R"({
  "servers": [{"name": "Паблик", "ip": "203.0.113.5:27015", "main": true},
              {"name": "Классика", "ip": "cs.example.ru:27016"}],
  "skins": [{"id": "winter", "name": "Зима", "desc": "Снег", "url": "/packs/winter.zip",
             "img": "https://cdn.example.ru/winter.png"},
            {"id": "cfg", "name": "Конфиг", "url": "https://cdn.example.ru/cfg.zip", "type": "cfg"}],
  "news": [{"date": "01.01", "title": "Привет", "text": "Текст"}],
  "client": {"url": "/client/client.zip", "version": "1.4.2"},
  "launcher": {"url": "/launcher/zentar.exe", "version": "1.5.0"}
})";

// Parses the text on each call, so a test may change its document without touching another's.
Json good() { return *parseJson(kGood); }

// Gives one line per problem, E for an error and W for a warning, in the order found. An empty
// string means no problems, and the full text makes a failed comparison readable.
std::string describe(const std::vector<ConfigProblem>& ps) {
  std::string out;
  for (const auto& p : ps) out += (p.error ? "E " : "W ") + p.path + ": " + p.text + "\n";
  return out;
}

// The good document must give not even a warning, while the demo site's file may give warnings but
// no errors.
TEST(CheckConfig, AGoodDocumentAndTheDemoSitePassWithoutAnyProblem) {
  EXPECT_EQ(describe(checkConfig(good())), "");
  auto demo = readFile(testing::sourceDir() + "/tools/demo/site/launcher/launcher.json");
  ASSERT_TRUE(demo) << demo.error().text();
  const auto problems = checkConfigText(*demo);
  for (const auto& p : problems) EXPECT_FALSE(p.error) << describe(problems);
}

// Each case changes one value of the good document (a JSON pointer) and expects exactly one
// problem at the path, of the kind given, whose text holds the fragment.
TEST(CheckConfig, EachMistakeIsReportedOnceAtItsPath) {
  struct Case {
    const char* pointer;
    const char* value;  // JSON; nullptr removes the member
    // True for an error, false for a warning. A repeated server address is only a warning, for
    // example, while a repeated pack id is an error.
    bool error;
    const char* path;
    // Only a part of the message is fixed, so the rest of the sentence can be reworded.
    const char* fragment;
  };
  const Case cases[] = {
      // Server addresses.
      {"/servers/0/ip", R"("203.0.113.5")", true, "servers[0].ip", "без порта"},
      {"/servers/0/ip", R"("203.0.113.5:")", true, "servers[0].ip", "порт"},
      {"/servers/0/ip", R"("203.0.113.5:70000")", true, "servers[0].ip", "порт"},
      {"/servers/0/ip", R"(":27015")", true, "servers[0].ip", "хоста"},
      {"/servers/0/ip", R"("")", true, "servers[0].ip", "пуст"},
      {"/servers/0/ip", R"("udp://203.0.113.5:27015")", true, "servers[0].ip", "«/»"},
      {"/servers/0/ip", R"(27015)", true, "servers[0].ip", "ожидается строка, а здесь число"},
      {"/servers/0/ip", nullptr, true, "servers[0].ip", "нет адреса"},
      {"/servers/1/ip", R"("203.0.113.5:27015")", false, "servers[1].ip", "servers[0]"},
      {"/servers/0/main", R"("true")", true, "servers[0].main", "логическое"},
      {"/servers/0/name", nullptr, false, "servers[0].name", "нет имени"},
      {"/servers/1", R"("cs.example.ru:27016")", true, "servers[1]", "не объект"},
      {"/servers", R"({})", true, "servers", "ожидается массив, а здесь объект"},
      // Pack ids.
      {"/skins/1/id", R"("winter")", true, "skins[1].id", "skins[0]"},
      {"/skins/0/id", R"("")", true, "skins[0].id", "пустой id"},
      {"/skins/0/id", R"(7)", true, "skins[0].id", "ожидается строка, а здесь число"},
      {"/skins/0/id", nullptr, true, "skins[0].id", "нет id"},
      // Download addresses.
      {"/skins/0/url", R"("packs/winter.zip")", true, "skins[0].url", "«/packs/winter.zip»"},
      {"/skins/0/url", R"("HTTPS://cdn.example.ru/w.zip")", true, "skins[0].url", "заглавными"},
      {"/skins/0/url", R"("Http://cdn.example.ru/w.zip")", true, "skins[0].url", "заглавными"},
      {"/skins/0/url", R"("https:/cdn.example.ru/w.zip")", true, "skins[0].url", "«https://»"},
      {"/skins/0/url", R"("//cdn.example.ru/w.zip")", true, "skins[0].url", "«//»"},
      {"/skins/0/url", R"("/packs/winter pack.zip")", true, "skins[0].url", "пробел"},
      {"/skins/0/url", nullptr, true, "skins[0].url", "у пака нет ссылки"},
      {"/client/url", R"("client/client.zip")", true, "client.url", "без «/»"},
      {"/launcher/url", R"("HTTP://cdn.example.ru/zentar.exe")", true, "launcher.url",
       "заглавными"},
      {"/launcher/url", R"("")", true, "launcher.url", "не настроено"},
      // Covers.
      {"/skins/0/img", R"("/covers/winter.png")", true, "skins[0].img", "не полный"},
      {"/skins/0/img", R"(["https://cdn.example.ru/w.png"])", true, "skins[0].img", "массив"},
      {"/skins/1/type", R"("CFG")", false, "skins[1].type", "«cfg»"},
      // Client and launcher entries.
      {"/client/version", nullptr, true, "client.version", "нет версии"},
      {"/client/version", R"(142)", true, "client.version", "число"},
      {"/client/url", nullptr, true, "client.url", "нет адреса"},
      {"/client", R"("/client/client.zip")", true, "client", "ожидается объект, а здесь строка"},
      {"/client", nullptr, false, "client", "нет раздела client"},
      {"/launcher", nullptr, false, "launcher", "нет раздела launcher"},
      {"/launcher/version", R"("новая")", false, "launcher.version", "не из чисел"},
      {"/launcher/version", R"(1.5)", true, "launcher.version", "число"},
      // News and the document itself.
      {"/news/0/title", R"(true)", true, "news[0].title", "логическое значение"},
      {"/news/0", R"(null)", true, "news[0]", "не объект"},
      {"/skin", R"([])", false, "skin", "не читает"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pointer) + " = " + (c.value ? c.value : "(removed)"));
    // A fresh copy for each case; changes left over from the one before would add problems and
    // break the count of one.
    Json doc = good();
    const Json::json_pointer ptr(c.pointer);
    if (c.value) {
      // Writing through a JSON pointer also creates a member that is not there yet, which is how
      // the unknown key /skin gets into the document.
      doc[ptr] = *parseJson(c.value);
    } else {
      // Removal goes through the parent object: /servers/0/ip is split into the parent /servers/0
      // and the key ip. For /client the parent is the document itself. Erasing by key needs an
      // object, so the cases that remove something name a member and not an array element.
      doc[ptr.parent_pointer()].erase(ptr.back());
    }
    const auto problems = checkConfig(doc);
    // Ends the test when the count is wrong, since the lines below read element 0. One mistake
    // must also not cause follow-up reports: a servers value of the wrong type gives one problem,
    // not more about its contents.
    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    EXPECT_EQ(problems[0].error, c.error) << describe(problems);
    EXPECT_EQ(problems[0].path, c.path);
    EXPECT_NE(problems[0].text.find(c.fragment), std::string::npos) << problems[0].text;
  }
}

// The checker passes exactly the addresses the launcher can start the game with and take from
// a link: each of the launcher's own bad addresses is one error at its path, each good one none.
TEST(CheckConfig, ServerAddressesFollowTheLaunchersOwnRule) {
  // Puts the address into the first server only; the second keeps a different, valid one.
  auto withAddress = [](const std::string& ip) {
    Json doc = good();
    doc["servers"][0]["ip"] = ip;
    return checkConfig(doc);
  };
  for (const char* ip : testing::kGoodServerAddresses) {
    EXPECT_EQ(describe(withAddress(ip)), "") << ip;
  }
  // Here the kind and path are checked but not the text, since the shared list does not say what
  // is wrong with each address.
  for (const char* ip : testing::kBadServerAddresses) {
    const auto problems = withAddress(ip);
    ASSERT_EQ(problems.size(), 1u) << ip << "\n" << describe(problems);
    EXPECT_TRUE(problems[0].error) << ip;
    EXPECT_EQ(problems[0].path, "servers[0].ip") << ip;
  }
  // What each kind of fault is called.
  struct Case {
    const char* ip;
    const char* fragment;
  };
  // Port 0 and ports with a leading zero are blamed on the port. An underscore, non-ASCII letters,
  // a leading zero in an IPv4 part and extra colons are blamed on the host.
  const Case cases[] = {
      {"203.0.113.5:0", "порт"},   {"203.0.113.5:08", "порт"}, {"203.0.113.5:027015", "порт"},
      {"host_name:27015", "хост"}, {"хост.рф:27015", "хост"},  {"01.2.3.4:27015", "хост"},
      {"::1:27015", "хост"},
  };
  for (const auto& [ip, fragment] : cases) {
    const auto problems = withAddress(ip);
    ASSERT_EQ(problems.size(), 1u) << ip;
    EXPECT_NE(problems[0].text.find(fragment), std::string::npos) << problems[0].text;
  }
}

// Three mistakes, two of them in one pack, show that checking goes on after the first error.
// Within a pack the id is reported before the address.
TEST(CheckConfig, EveryProblemOfOneDocumentIsListedInDocumentOrder) {
  Json doc = good();
  doc["servers"][0]["ip"] = "203.0.113.5";
  doc["skins"][1]["id"] = "winter";
  doc["skins"][1]["url"] = "packs/cfg.zip";
  const auto problems = checkConfig(doc);
  ASSERT_EQ(problems.size(), 3u) << describe(problems);
  EXPECT_EQ(problems[0].path, "servers[0].ip");
  EXPECT_EQ(problems[1].path, "skins[1].id");
  EXPECT_EQ(problems[2].path, "skins[1].url");
}

// These faults concern the text as a whole, so the path is empty. Valid JSON is not enough: an
// array, a string or null is refused because the document has to be an object.
TEST(CheckConfig, TextsThatDoNotParseAsTheLauncherReadsThem) {
  struct Case {
    std::string text;
    const char* fragment;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "BOM"},
      {"{\"servers\": [}", "не читается как JSON"},
      {"[]", "массив, а не объект"},
      {"null", "null"},
      {"\"launcher\"", "строка, а не объект"},
  };
  // One problem per text also means that nothing inside is checked once the text has been refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto problems = checkConfigText(c.text);
    ASSERT_EQ(problems.size(), 1u) << describe(problems);
    EXPECT_TRUE(problems[0].error);
    EXPECT_EQ(problems[0].path, "");
    EXPECT_NE(problems[0].text.find(c.fragment), std::string::npos) << problems[0].text;
  }
}

TEST(CheckConfig, CoverAddressesAreTheStringImagesOfThePacks) {
  Json doc = good();
  // A cover that is not a string is left out of the list.
  doc["skins"].push_back({{"id", "x"}, {"img", 5}});
  doc["skins"].push_back({{"id", "y"}, {"img", "http://cdn.example.ru/y.jpg"}});
  const auto covers = coverAddresses(doc);
  ASSERT_EQ(covers.size(), 2u);
  EXPECT_EQ(covers[0].first, "skins[0].img");
  EXPECT_EQ(covers[0].second, "https://cdn.example.ru/winter.png");
  // The index is the pack's place in the document, not among the covers: pack 1 has no image and
  // pack 2 has a number, so the second cover found is skins[3].
  EXPECT_EQ(covers[1].first, "skins[3].img");
}

TEST(UpdateNotice, VersionsCompareNumberByNumber) {
  struct Case {
    const char* candidate;
    const char* running;
    bool newer;
  };
  const Case cases[] = {
      {"1.5.0", "1.4.0", true},    {"1.4.10", "1.4.9", true}, {"1.4.0", "1.4.0", false},
      {"1.4", "1.4.0", false},     {"1.4.0.1", "1.4", true},  {"1.3.9", "1.4.0", false},
      {"2", "1.99.99", true},      {"", "1.4.0", false},      {"1.5.0-beta", "1.4.0", false},
      {"v1.5.0", "1.4.0", false},  {"1..5", "1.4.0", false},  {"1.5.", "1.4.0", false},
      {"99999999999", "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(versionNewer(c.candidate, c.running), c.newer) << c.candidate << " vs " << c.running;
  }
}

TEST(UpdateNotice, OnlyANewerLauncherVersionGivesTheNotice) {
  Json doc = good();
  // The good document offers 1.5.0. value_or turns a missing notice into a failed comparison
  // instead of a read of an empty optional.
  EXPECT_EQ(launcherUpdateNotice(&doc, "1.4.0").value_or(""),
            "Доступна новая версия лаунчера 1.5.0 — нажмите «ОБНОВИТЬ ЛАУНЧЕР» на вкладке «СКИНЫ»");
  // The same version gives no notice.
  EXPECT_FALSE(launcherUpdateNotice(&doc, "1.5.0"));
  doc["launcher"].erase("version");
  EXPECT_FALSE(launcherUpdateNotice(&doc, "1.4.0"));
  // The number 2 would be newer than 1.4.0, but a version that is not a string is ignored like a
  // missing one.
  doc["launcher"]["version"] = 2;
  EXPECT_FALSE(launcherUpdateNotice(&doc, "1.4.0"));
  // A null document stands for having no configuration, and gives no notice.
  EXPECT_FALSE(launcherUpdateNotice(nullptr, "1.4.0"));
}

}  // namespace
}  // namespace zentar
