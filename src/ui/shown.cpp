/*
 * Copies the shared state into one value, taking only the parts whose bits are set. Fields not
 * asked for keep their defaults, so whoever draws a part must ask for it. The selections are
 * copied on every call, and the rest is read under one hold of the lock.
 */
#include "ui/shown.h"

#include <mutex>

#include "app/values/selection.h"
#include "app/values/status.h"
#include "config/config.h"
#include "config/friends.h"
#include "ui/banner.h"
#include "ui/covers.h"
#include "ui/friends_list.h"
#include "ui/mods.h"

namespace zentar {

bool packInstalled(const std::string& row) { return row.find("установлен") != std::string::npos; }

Shown takeShown(unsigned parts) {
  Shown s;
  s.selServer = selServer;
  s.selMod = selMod;
  s.selFriend = selFriend;
  if (parts == 0) return s;  // a button reads nothing that mu guards
  std::lock_guard lock(mu);
  if (parts & kShowServers) s.servers = serverRows(cfg(), statuses);
  if (parts & kShowBanner) s.bannerStatus = bannerStatus(cfg(), statuses);
  if (parts & kShowStatus) {
    s.status = statusText;
    s.progress = progress;
  }
  if (parts & kShowPacks) {
    const Json* skins = jsonArray(cfg(), "skins");
    s.packs.reserve(modRows.size());
    // Taken while mu is held; code needing both locks must take them in this order, or two threads
    // can deadlock.
    std::lock_guard cl(coversMu);
    for (std::size_t i = 0; i < modRows.size(); ++i) {
      PackRow r;
      r.text = modRows[i];
      r.name = r.text;
      r.installed = packInstalled(r.text);
      if (auto at = r.name.find(kInstalledMark); at != std::string::npos) {
        r.name.erase(at, std::string_view(kInstalledMark).size());
      }
      // Row i belongs to entry i of "skins"; a row past the end keeps an empty id.
      if (skins && i < skins->size()) r.id = jsonText(&(*skins)[i], "id");
      if (auto it = covers.find(r.id); it != covers.end()) r.cover = it->second.shared();
      s.packs.push_back(std::move(r));
    }
  }
  if (parts & kShowCard) {
    s.card = serverCard;
    // Sorts the snapshot's copy, so the shared card keeps the server's order.
    sortByScore(s.card.list);
  }
  if (parts & kShowFriends) {
    s.friends.reserve(friendRows.size());
    for (const std::string& row : friendRows) {
      s.friends.push_back({row, friendShown(row), friendOnline(row)});
    }
  }
  return s;
}

}  // namespace zentar
