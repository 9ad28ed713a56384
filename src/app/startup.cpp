#include "app/startup.h"

#include <mutex>
#include <thread>

#include "app/game_commands.h"
#include "app/news.h"
#include "config/cfg_copy.h"
#include "config/check_config.h"
#include "config/config.h"
#include "config/friends.h"
#include "install/leftovers.h"
#include "monitor/refresh.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "values/paths.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/trace.h"
#include "values/view.h"

namespace zentar {

namespace {
constexpr std::string_view kLinkPrefix = "cs16://";
constexpr std::chrono::milliseconds kAutoConnectDelay{1200};
// Said once at start when the profile cannot be saved beside the program (unpacked under
// Program Files, say): every save would fail silently otherwise.
constexpr const char* kExeDirReadOnly =
    "Папка лаунчера недоступна для записи — профиль не сохранится. Распакуйте лаунчер в папку, "
    "куда можно писать (например, в Документы).";
}  // namespace

std::string linkArg(const std::vector<std::string>& args) {
  if (args.size() < 2) return {};
  const std::string& a = args[1];
  if (a.compare(0, kLinkPrefix.size(), kLinkPrefix) != 0) return {};
  return a.substr(kLinkPrefix.size());
}

void startSpine(const std::vector<std::string>& args, bool exeDirKnown) {
  if (!exeDirKnown) exeDir = findExeDir();
  tracef("start v%v args=%v", kVersion, args);
  statePath = joinPath(exeDir, "launcher_state.json");
  loadState();
  buildFriends();  // the profile's friends show from the start, with or without the service
  if (!folderWritable(exeDir)) setErrorStatus(kExeDirReadOnly);
  autoConnect = linkArg(args);
  applyLocalOverride();
}

void fillFromCfg(const StartupWorld& h) {
  buildFriends();
  buildNews();
  if (h.skinShowDesc) h.skinShowDesc();
  changed(part::servers | part::packs);
}

namespace {

std::mutex offlineMu;  // one retry at a time
bool offline = false;  // the start-up task found no configuration and none came since

Result<Json> fetch(const StartupWorld& h) { return h.client ? fetchCfg(*h.client) : fetchCfg(); }

// Every configuration fetched here is kept for a start without the web service. A copy that
// cannot be written costs only that start's list, so the failure is not reported.
void keepCopy(const StartupWorld& h, const Json& doc) {
  (void)saveCfgCopy(cfgCopyPath(), doc, h.clock ? h.clock() : localNow());
}

// While offline, later refreshes try the configuration again (when the world says so).
void stayOffline(const StartupWorld& h) {
  if (!h.retryWhileOffline) return;
  {
    std::lock_guard lock(offlineMu);
    offline = true;
  }
  setConfigRetry([h] { retryOffline(h); });
}

// What a configuration brings: published, the lists filled, the covers loading.
void comeOnline(const StartupWorld& h, Json doc) {
  publishCfg(std::move(doc));
  uiSync([h] { fillFromCfg(h); });
  if (h.loadCovers) startTask(h.loadCovers);
}

}  // namespace

void retryOffline(const StartupWorld& h) {
  std::unique_lock lock(offlineMu, std::try_to_lock);
  if (!lock.owns_lock() || !offline) return;
  auto doc = fetch(h);
  if (!doc) return;  // still offline: the status line keeps saying so
  offline = false;
  setConfigRetry({});
  keepCopy(h, *doc);
  comeOnline(h, std::move(*doc));
  setStatus("Связь с сервером восстановлена");
}

void startupTask(const StartupWorld& h) {
  tidyAfterEarlierRuns();
  removeStaleTemps(cfgCopyPath());
  auto doc = fetch(h);
  const bool fetched = static_cast<bool>(doc);
  if (fetched) {
    keepCopy(h, *doc);
    comeOnline(h, std::move(*doc));
  } else {
    // The log says why; the status line only that the launcher works offline, and from what.
    auto copy = loadCfgCopy(cfgCopyPath());
    if (!copy) {
      setErrorStatus("Нет связи с сервером — оффлайн-режим", doc.error().text());
      stayOffline(h);
      return;
    }
    // The site is down, but its game servers usually are not: the last list fetched is shown,
    // queried and connected to as at any start.
    comeOnline(h, std::move(copy->doc));
    setErrorStatus("Нет связи с сервером — показан список от " + cfgCopyStamp(copy->fetched),
                   doc.error().text());
  }
  if (h.refreshStatuses) h.refreshStatuses();
  // The retry begins after this first refresh: the servers of the copy are asked now, not after
  // another wait for the site; and the offline line is up before a retry can replace it.
  if (!fetched) stayOffline(h);
  // A newer launcher build named by the document is told once the lists are there; not from a
  // kept copy, whose build could not be downloaded now and whose notice would hide the offline
  // line.
  if (fetched) {
    if (auto notice = launcherUpdateNotice(cfg(), kVersion)) setStatus(*notice);
  }
  if (autoConnect.empty() || !h.play) return;
  if (h.sleep) {
    h.sleep(kAutoConnectDelay);
  } else {
    std::this_thread::sleep_for(kAutoConnectDelay);
  }
  // A failed auto-connect is not reported: the status line keeps what it showed. Only a refusal
  // to start beside the launcher's own game or an install is: the link did nothing, and the
  // player is told why.
  Error err = h.play(autoConnect);
  if (!err.failed()) {
    setStatus("Автоподключение → " + autoConnect);
  } else {
    (void)showStartRefusal(err);  // false: a failure of the kind not shown
  }
}

}  // namespace zentar
