// A start while the web site is down: the configuration kept from the last fetch fills the
// lists, its servers are asked (the game-server simulator) and a link connects, all against the
// loopback web service failing and then answering again.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/copy_write_block.h"
#include "app/startup.h"
#include "config/cfg_copy.h"
#include "config/config.h"
#include "monitor/refresh.h"
#include "platform/file.h"
#include "support/gamesim.h"
#include "support/sandbox.h"
#include "support/shown_rows.h"
#include "support/test_web.h"
#include "ui/mods.h"
#include "values/paths.h"
#include "values/status.h"
#include "values/tasks.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using List = std::vector<std::string>;

constexpr LocalTime kFetchedAt{2026, 12, 17, 21, 4, 33};
constexpr LocalTime kLater{2026, 12, 18, 9, 30, 0};
const std::string kOffline = "Нет связи с сервером — оффлайн-режим";
const std::string kShownFromCopy = "Нет связи с сервером — показан список от 17.12 21:04";

// How the site is off: its nginx answers an error page, or there is no site at all.
enum class Off { badGateway, unreachable };

class OfflineCopy : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    ns = webNamespace();
    world.client = &fast;
    world.clock = [this] {
      std::lock_guard lock(clockMu);
      return now;
    };
    world.sleep = [this](std::chrono::milliseconds) { statusAtConnect = currentStatus(); };
    world.refreshStatuses = [this] {
      refreshes++;
      refreshStatuses();
    };
    world.play = [this](const std::string& addr) {
      played.push_back(addr);
      return Error{};
    };
    publishCfg(Json());  // what an earlier test published is not this start's
    std::lock_guard lock(mu);
    statuses.clear();
  }
  void TearDown() override {
    setConfigRetry({});  // a retry left set would reach this test's world after it is gone
    SpineTest::TearDown();
  }
  void setClock(LocalTime t) {
    std::lock_guard lock(clockMu);
    now = t;
  }
  void siteOn(const std::string& doc) {
    webPutRule(ns + "/launcher/launcher.json", Json{{"body", doc}}.dump());
    writeTestFile(dir.file("launcher.cfg"), "{\"api_base\":\"" + webBase() + ns + "\"}");
    applyLocalOverride();
  }
  void siteOff(Off how) {
    if (how == Off::badGateway) {
      webPutRule(ns + "/launcher/launcher.json",
                 R"({"status":502,"body":"<html><body>502 Bad Gateway</body></html>"})");
      writeTestFile(dir.file("launcher.cfg"), "{\"api_base\":\"" + webBase() + ns + "\"}");
    } else {
      writeTestFile(dir.file("launcher.cfg"), R"({"api_base":"/"})");
    }
    applyLocalOverride();
  }
  // A fresh start of the window's lists: what the last start filled is gone.
  void forgetLists() {
    publishCfg(Json());
    view.setText(Editor::news, "");
    statusAtConnect.clear();
    played.clear();
    setStatus("Готово");
    refreshes = 0;
    std::lock_guard lock(mu);
    statuses.clear();
  }
  void runStartup() {
    startTask([this] { startupTask(world); });
    while (!waitTasksIdle(std::chrono::milliseconds(10))) view.drain();
    view.drain();
  }
  std::optional<ServerStatus> statusOf(const std::string& address) {
    std::lock_guard lock(mu);
    auto it = statuses.find(address);
    if (it == statuses.end()) return std::nullopt;
    return it->second;
  }
  std::string firstServerName() {
    const Json* servers = jsonArray(cfg(), "servers");
    return servers && !servers->empty() ? jsonText(&(*servers)[0], "name") : "";
  }
  static std::string serversDoc(const std::string& name, const std::string& ip,
                                const std::string& pack) {
    return R"({"servers":[{"name":")" + name + R"(","ip":")" + ip + R"(","main":true}],)" +
           R"("skins":[{"id":"p","name":")" + pack + R"("}],)" +
           R"("news":[{"date":"16.12","title":"Открытие","text":"Добро пожаловать"}]})";
  }

  HttpClient fast{HttpOptions{std::chrono::milliseconds(3000), 10}};
  StartupWorld world;
  std::string ns;
  std::mutex clockMu;
  LocalTime now = kFetchedAt;
  std::string statusAtConnect;
  std::atomic<int> refreshes{0};
  List played;
};

// The site answers once (the copy is kept, replacing an older one), then is off at the next
// start: the lists come from the copy, the simulated server is asked, the status line names the
// fetch's time (not the start's), and the link connects as at any start.
TEST_F(OfflineCopy, AnOfflineStartShowsQueriesAndConnectsFromTheKeptCopy) {
  SimServer sim;
  sim.players = 5;
  sim.max = 16;
  const std::string address = simStart(sim);
  ASSERT_FALSE(address.empty());
  for (Off how : {Off::badGateway, Off::unreachable}) {
    SCOPED_TRACE(how == Off::badGateway ? "502 page" : "unreachable");
    ASSERT_FALSE(saveCfgCopy(cfgCopyPath(),
                             Json::parse(serversDoc("Старый", address, "Старый пак")),
                             LocalTime{2026, 12, 1, 8, 0, 0}).failed());
    forgetLists();
    setClock(kFetchedAt);
    siteOn(serversDoc("Паблик", address, "Пак"));
    runStartup();
    EXPECT_EQ(currentStatus(), "Готово");
    auto kept = loadCfgCopy(cfgCopyPath());
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->doc, Json::parse(serversDoc("Паблик", address, "Пак")));
    EXPECT_EQ(cfgCopyStamp(kept->fetched), "17.12 21:04");

    forgetLists();
    setClock(kLater);
    siteOff(how);
    autoConnect = address;
    runStartup();
    autoConnect.clear();
    EXPECT_EQ(firstServerName(), "Паблик");
    EXPECT_EQ(packLines(), List{"Пак"});
    EXPECT_EQ(view.text(Editor::news), "[16.12] Открытие\nДобро пожаловать\n\n");
    EXPECT_EQ(refreshes, 1);
    auto st = statusOf(address);
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->online);
    EXPECT_EQ(st->players, 5);
    EXPECT_EQ(st->max, 16);
    EXPECT_EQ(statusAtConnect, kShownFromCopy);
    EXPECT_EQ(played, List{address});
    EXPECT_EQ(currentStatus(), "Автоподключение → " + address);
    // The copy is the one kept by the fetch, not rewritten by the offline start.
    kept = loadCfgCopy(cfgCopyPath());
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(cfgCopyStamp(kept->fetched), "17.12 21:04");
    // The log has why the site could not be reached.
    const std::string log = readTestFile(dir.file("launcher.log"));
    EXPECT_NE(log.find(" Строка состояния: " + kShownFromCopy + " ("), std::string::npos) << log;
  }
}

// With no copy, or one that is not a copy (damaged, cut, hand-edited, hostile, too large), the
// offline start is the one without a copy: empty lists, nothing asked, the link unused.
TEST_F(OfflineCopy, WithoutAUsableCopyTheOfflineStartStaysEmpty) {
  const std::string good = R"({"servers":[{"name":"Паблик","ip":"127.0.0.1:27015"}]})";
  auto copyOf = [&](const std::string& fetched, const std::string& config) {
    return R"({"fetched":)" + fetched + R"(,"config":)" + config + "}";
  };
  std::string deep = good;
  for (int i = 0; i < kJsonMaxDepth; ++i) deep = "[" + deep + "]";
  std::string oversized = copyOf(R"("2026-12-17 21:04")", good);
  oversized.insert(oversized.size() - 1, kMaxCfgCopyBytes + 1 - oversized.size(), ' ');
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no copy at all
  };
  const std::vector<Case> cases = {
      {"no copy", std::nullopt},
      {"empty file", ""},
      {"not JSON", "<html>502</html>"},
      {"cut short", copyOf(R"("2026-12-17 21:04")", good).substr(0, 40)},
      {"byte-order mark", "\xEF\xBB\xBF" + copyOf(R"("2026-12-17 21:04")", good)},
      {"an array", "[" + good + "]"},
      {"the bare document", good},
      {"config an array", copyOf(R"("2026-12-17 21:04")", "[1,2]")},
      {"config a text", copyOf(R"("2026-12-17 21:04")", R"("x")")},
      {"no time", R"({"config":)" + good + "}"},
      {"time a number", copyOf("1734469440", good)},
      {"time of another form", copyOf(R"("17.12 21:04")", good)},
      {"no such day", copyOf(R"("2026-02-29 21:04")", good)},
      {"no such hour", copyOf(R"("2026-12-17 24:00")", good)},
      {"time with seconds", copyOf(R"("2026-12-17 21:04:33")", good)},
      {"nested too deep", copyOf(R"("2026-12-17 21:04")", R"({"servers":)" + deep + "}")},
      {"past the size limit", oversized},
  };
  siteOff(Off::unreachable);
  autoConnect = "127.0.0.1:27015";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forgetLists();
    setStatus("Готово");
    removeFile(cfgCopyPath());
    if (c.file) writeTestFile(cfgCopyPath(), *c.file);
    runStartup();
    EXPECT_EQ(currentStatus(), kOffline);
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(played.empty());
    EXPECT_TRUE(packLines().empty());
    EXPECT_EQ(view.text(Editor::news), "");
    ASSERT_NE(cfg(), nullptr);
    EXPECT_TRUE(cfg()->is_null());
  }
  // The same copy within the limit and well-formed is taken.
  forgetLists();
  oversized.erase(oversized.size() - 3, 2);  // two of the padding's spaces
  writeTestFile(cfgCopyPath(), oversized);
  runStartup();
  EXPECT_EQ(currentStatus(), "Автоподключение → 127.0.0.1:27015");
  EXPECT_EQ(firstServerName(), "Паблик");
}

// A well-formed copy whose values have the wrong types is read by the document's type rules:
// what is mistyped counts as absent, and only the one server with an address is asked.
TEST_F(OfflineCopy, AMistypedCopyCountsWhatIsMistypedAsAbsent) {
  SimServer sim;
  const std::string address = simStart(sim);
  ASSERT_FALSE(address.empty());
  writeTestFile(cfgCopyPath(), R"({"fetched":"2026-12-17 21:04","config":{)"
                               R"("servers":[5,{"name":7,"ip":["x"]},{"name":"Б","ip":")" +
                                   address + R"("}],"skins":"x","news":{"a":1},"client":[]}})");
  siteOff(Off::unreachable);
  runStartup();
  EXPECT_EQ(currentStatus(), kShownFromCopy);
  EXPECT_TRUE(packLines().empty());
  EXPECT_EQ(view.text(Editor::news), "");
  std::lock_guard lock(mu);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_TRUE(statuses.begin()->second.online);
  EXPECT_EQ(statuses.begin()->first, address);
}

// Offline from a copy, the launcher keeps trying the site on its refreshes; the first document
// that arrives replaces the copy's lists as a start would, and becomes the kept copy.
TEST_F(OfflineCopy, TheFirstConfigurationFetchedLaterReplacesTheCopy) {
  SimServer sim;
  const std::string address = simStart(sim);
  ASSERT_FALSE(address.empty());
  ASSERT_FALSE(saveCfgCopy(cfgCopyPath(), Json::parse(serversDoc("Из копии", address, "Пак копии")),
                           kFetchedAt).failed());
  world.retryWhileOffline = true;
  siteOff(Off::badGateway);
  setClock(kLater);
  runStartup();
  EXPECT_EQ(currentStatus(), kShownFromCopy);
  EXPECT_EQ(packLines(), List{"Пак копии"});

  // A refresh while the site is still off keeps the copy and its line.
  startTask([] { refreshStatuses(); });
  while (!waitTasksIdle(std::chrono::milliseconds(10))) view.drain();
  EXPECT_EQ(currentStatus(), kShownFromCopy);
  EXPECT_EQ(firstServerName(), "Из копии");

  siteOn(serversDoc("С сайта", address, "Новый пак"));
  startTask([] { refreshStatuses(); });
  while (!waitTasksIdle(std::chrono::milliseconds(10))) view.drain();
  view.drain();
  EXPECT_EQ(currentStatus(), "Связь с сервером восстановлена");
  EXPECT_EQ(firstServerName(), "С сайта");
  EXPECT_EQ(packLines(), List{"Новый пак"});
  auto kept = loadCfgCopy(cfgCopyPath());
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->doc, Json::parse(serversDoc("С сайта", address, "Новый пак")));
  EXPECT_EQ(cfgCopyStamp(kept->fetched), "18.12 09:30");

  // Online now: later refreshes fetch nothing more.
  const std::size_t fetched = webRequests(ns + "/launcher/launcher.json").size();
  startTask([] { refreshStatuses(); });
  EXPECT_TRUE(waitTasksIdle(std::chrono::seconds(30)));
  EXPECT_EQ(webRequests(ns + "/launcher/launcher.json").size(), fetched);
}

// A copy that cannot be written leaves the one before it whole: the next offline start still
// shows that one, with its own time.
TEST_F(OfflineCopy, AFailedWriteKeepsTheOldCopy) {
  SimServer sim;
  const std::string address = simStart(sim);
  ASSERT_FALSE(address.empty());
  ASSERT_FALSE(saveCfgCopy(cfgCopyPath(), Json::parse(serversDoc("Старый", address, "Старый пак")),
                           kFetchedAt).failed());
  // A document far larger than the block lets through.
  Json big = Json::parse(serversDoc("Новый", address, "Новый пак"));
  big["news"][0]["text"] = std::string(256 * 1024, 'x');
  siteOn(big.dump());
  setClock(kLater);
  {
    auto block = blockCopyWrites(cfgCopyPath(), 64 * 1024);
    runStartup();
  }
  EXPECT_EQ(firstServerName(), "Новый");  // the fetched document is used all the same
  auto kept = loadCfgCopy(cfgCopyPath());
  ASSERT_TRUE(kept.has_value()) << "the old copy is damaged";
  EXPECT_EQ(cfgCopyStamp(kept->fetched), "17.12 21:04");
  // No temporary file is left beside it.
  for (const std::string& name : folderNames(dir.path()))
    EXPECT_FALSE(isAtomicTempOf(name, cfgCopyPath())) << name;

  forgetLists();
  siteOff(Off::unreachable);
  runStartup();
  EXPECT_EQ(currentStatus(), kShownFromCopy);
  EXPECT_EQ(firstServerName(), "Старый");
  EXPECT_EQ(packLines(), List{"Старый пак"});
}

}  // namespace
}  // namespace zentar
