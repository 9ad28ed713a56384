/*
 * Turns the shared configuration, statuses, profile and covers into plain values that the window
 * can paint without holding a lock. takeShown is the entry point: its bit mask chooses the parts,
 * and the row builders run inside its hold of mu, reading the document and copying what they need
 * out of it. Whatever mu does not guard is gathered before that hold. Parts that were not asked
 * for stay at their defaults in the result.
 */
#include "app/snapshot.h"

#include <algorithm>
#include <mutex>

#include "config/config.h"
#include "config/friends.h"
#include "core/version.h"
#include "monitor/a2s_players.h"
#include "platform/http.h"
#include "ui/palette.h"
#include "values/covers.h"
#include "values/selection.h"
#include "values/state.h"
#include "values/status.h"

namespace zentar {

ServerCardValue serverCard;

std::vector<rowT> serverRows(const Json* doc, const std::map<std::string, ServerStatus>& st) {
  std::vector<rowT> rows;
  const Json* servers = jsonArray(doc, "servers");
  if (!servers) return rows;
  for (const Json& s : *servers) {
    rowT r;
    r.name = jsonText(&s, "name");
    r.ip = jsonText(&s, "ip");
    r.main = jsonBool(&s, "main");
    // Until a status exists for the address, the row shows a muted dot and the address alone,
    // which keeps "not asked yet" distinct from "не отвечает".
    r.dot = colMuted;
    r.line2 = r.ip;
    // Statuses are keyed by the address exactly as the configuration spells it, so two entries
    // with the same address show the same status.
    auto it = st.find(r.ip);
    if (it != st.end()) {
      const ServerStatus& v = it->second;
      if (v.online) {
        r.kind = ServerKind::online;
        r.dot = colOnline;
        // A count missing from an online answer shows as 0: 5 players with no maximum gives "5/0
        // игроков".
        r.line2 = r.ip + " · " + std::to_string(v.players.value_or(0)) + "/" +
                  std::to_string(v.max.value_or(0)) + " игроков";
        r.ping = std::to_string(v.ping.value_or(0)) + " мс";
      } else {
        r.kind = ServerKind::offline;
        r.dot = colOffline;
        r.line2 = r.ip + " · не отвечает";
      }
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string bannerStatus(const Json* doc, const std::map<std::string, ServerStatus>& st) {
  std::string text = "серверы проекта";
  if (!doc) return text;
  std::string ip, name;
  const Json* servers = jsonArray(doc, "servers");
  if (servers) {
    bool taken = false;
    for (const Json& s : *servers) {
      if (jsonBool(&s, "main")) {
        ip = jsonText(&s, "ip");
        name = jsonText(&s, "name");
        taken = true;
        break;
      }
    }
    // Address and name are replaced together, so the line never pairs one server's name with
    // another's counts.
    if ((!taken || ip.empty()) && !servers->empty()) {
      ip = jsonText(&(*servers)[0], "ip");
      name = jsonText(&(*servers)[0], "name");
    }
  }
  auto it = st.find(ip);
  if (it == st.end()) return text;
  const ServerStatus& v = it->second;
  // The name keeps its own direction inside the line (first-strong isolate … pop isolate): a
  // Hebrew or Arabic name, or one with stray direction marks, neither reorders the counts and
  // the ping around it nor runs on past its end.
  name = "\u2068" + name + "\u2069";
  if (v.online) {
    return name + " · " + std::to_string(v.players.value_or(0)) + "/" +
           std::to_string(v.max.value_or(0)) + " · " + std::to_string(v.ping.value_or(0)) +
           " мс — ОНЛАЙН";
  }
  return name + " — не отвечает";
}

std::vector<PackRow> packRows(const Json* doc, const std::vector<std::string>& installed) {
  std::vector<PackRow> rows;
  const Json* skins = jsonArray(doc, "skins");
  if (!skins) return rows;
  rows.reserve(skins->size());
  std::lock_guard cl(coversMu);
  for (const Json& s : *skins) {
    PackRow r;
    r.id = jsonText(&s, "id");
    r.name = jsonText(&s, "name");
    // Ids must match exactly; an id listed twice in the profile changes nothing.
    r.installed = std::find(installed.begin(), installed.end(), r.id) != installed.end();
    if (auto it = covers.find(r.id); it != covers.end()) r.cover = it->second.shared();
    rows.push_back(std::move(r));
  }
  return rows;
}

std::string versionText() {
  // The site is the host of the built-in origin; a launcher.cfg override does not change it.
  auto url = parseHttpUrl(kBuiltInApiBase);
  // If the origin does not parse, the text simply ends after the separator.
  return std::string("ЗЕНТАР v") + kVersion + " · " + (url ? url->host : std::string());
}

namespace {

// The card's players in the order it shows them.
void sortCardPlayers(std::vector<CardPlayer>& list) {
  // sortByScore works on PlayerInfo, so the fields make a round trip through a parallel list. A
  // field added to CardPlayer must be carried both ways here, or sorting drops it.
  std::vector<PlayerInfo> players;
  players.reserve(list.size());
  for (const CardPlayer& p : list) players.push_back({p.name, p.score, p.seconds});
  sortByScore(players);
  for (std::size_t i = 0; i < list.size(); ++i) {
    list[i] = {players[i].name, players[i].score, players[i].seconds};
  }
}

}  // namespace

Shown takeShown(unsigned parts) {
  Shown s;
  s.selServer = selServer;
  s.selMod = selMod;
  s.selFriend = selFriend;
  if (parts & part::friends) {
    s.friends.reserve(friendPresence.size());
    for (const FriendPresence& f : friendPresence) {
      s.friends.push_back({f.nick, f.server, f.online, f.asked});
    }
  }
  std::vector<std::string> installed;
  if (parts & (part::packs | part::covers)) {
    // A copy under the profile's lock: an install's task records its pack while the list paints.
    installed = stateCopy().Installed.value_or(std::vector<std::string>{});
  }
  // A new part read under mu must be added to this mask, or asking for it alone returns here with
  // it unfilled.
  if (!(parts & (part::servers | part::status | part::progress | part::packs | part::covers |
                 part::card))) {
    return s;  // nothing else that mu guards
  }
  std::lock_guard lock(mu);
  // Rows and banner come from the same hold, so their counts agree.
  if (parts & part::servers) {
    s.servers = serverRows(cfg(), statuses);
    s.bannerStatus = bannerStatus(cfg(), statuses);
  }
  if (parts & part::status) s.status = statusText;
  if (parts & part::progress) s.progress = progress;
  if (parts & (part::packs | part::covers)) s.packs = packRows(cfg(), installed);
  if (parts & part::card) {
    s.card = serverCard;
    // Sorts the copy; the shared card keeps its own order.
    sortCardPlayers(s.card.list);
  }
  return s;
}

}  // namespace zentar
