/*
 * Turns a launcher.json text and one round's query answers into a Snapshot, then builds the HTTP
 * bodies from it. makeSnapshot() keeps the order of the server list it is given, so one index
 * addresses a server, its answer and the seats that point to it. The reply builders take the
 * snapshot as const and only read it, so several threads can answer from the same one.
 */
#include "service/presence.h"

#include <algorithm>
#include <cstdio>

#include "core/json.h"
#include "core/json_text.h"
#include "core/unicode.h"

namespace zentar::service {

Result<std::vector<ServerEntry>> serverList(std::string_view launcherJson) {
  auto doc = parseJsonObject(launcherJson);
  if (!doc) return doc.error();
  std::vector<ServerEntry> out;
  if (const Json* servers = jsonArray(&*doc, "servers")) {
    for (const Json& s : *servers) {
      // The address is trimmed before the test below, so one made of spaces is dropped. An entry
      // without a name stays and is shown by its address.
      ServerEntry e{jsonText(&s, "name"), trimSpace(jsonText(&s, "ip"))};
      if (!e.ip.empty()) out.push_back(std::move(e));
    }
  }
  if (out.empty()) return Error::of("в файле нет ни одного сервера с адресом (servers[].ip)");
  return out;
}

namespace {

// The text a reply names a server by: its name in launcher.json, else its address.
const std::string& shownName(const ServerEntry& e) { return e.name.empty() ? e.ip : e.name; }

// Three decimals are enough for durations: 12.3456 is written as 12.346.
void appendNumber(std::string& out, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  out += buf;
}

}  // namespace

Snapshot makeSnapshot(const std::vector<ServerEntry>& servers,
                      std::vector<A2sRoundAnswer> answers) {
  Snapshot snap;
  snap.servers.reserve(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    ServerState st;
    st.entry = servers[i];
    // When there are fewer answers than servers, the rest stay offline and without players. An
    // empty vector gives the snapshot served before the first round.
    if (i < answers.size()) {
      A2sRoundAnswer& a = answers[i];
      if (a.info) {
        st.online = true;
        st.map = a.info->map;
        st.max = a.info->max;
        st.count = a.info->players;
        st.bots = a.info->bots;
        st.ping = a.info->ping;
        ++snap.answering;
      }
      // A list that came without an information answer still says who plays there.
      if (a.players) {
        st.players = std::move(*a.players);
        sortByScore(st.players);
      }
    }
    for (const PlayerInfo& p : st.players) {
      if (p.name.empty()) continue;  // still connecting
      std::string key = toLowerUtf8(p.name);
      // Case does not tell names apart: Ann with 5 on server 0, then ANN with 9 on server 1,
      // leaves the key "ann" at {1, 9}. A later 9 on server 2 changes nothing, because only a
      // higher score replaces a seat.
      auto [it, fresh] = snap.seats.try_emplace(std::move(key), Snapshot::Seat{i, p.score});
      if (!fresh && p.score > it->second.score) it->second = Snapshot::Seat{i, p.score};
    }
    // Each pass adds exactly one state, which is what makes the index i stored in the seats valid
    // for snap.servers.
    snap.servers.push_back(std::move(st));
  }
  return snap;
}

std::string errorJson(std::string_view text) {
  std::string out = "{\"error\":";
  appendJsonString(out, text);
  out += "}";
  return out;
}

Reply friendsReply(const Snapshot& snap, std::string_view body) {
  auto bad = [](std::string_view why) { return Reply{400, errorJson(why)}; };
  // The size is tested first, so an oversized body is refused before any scanning or parsing.
  if (body.size() > kBodyMax) return bad("тело запроса больше 64 КиБ");
  if (!validUtf8(body)) return bad("тело запроса — не текст UTF-8");
  // The core's JSON rules: no byte-order mark, nesting refused past kJsonMaxDepth, and the
  // parser's own UTF-8 check on every string.
  auto doc = parseJson(body);
  if (!doc) return bad(doc.error().text());
  if (!doc->is_object()) return bad("запрос должен быть JSON-объектом");
  const auto act = doc->find("act");
  if (act == doc->end() || !act->is_string()) return bad("нет поля act (текст)");
  if (act->get_ref<const std::string&>() != "friends_online")
    return bad("неизвестное действие act: ожидается friends_online");
  const Json* nicks = jsonArray(&*doc, "nicks");
  if (!nicks) return bad("поле nicks должно быть массивом текстов");
  if (nicks->size() > kNicksMax) return bad("в nicks больше 500 имён");
  // The names are all checked before output starts, so one bad name refuses the whole query, even
  // if the others are playing.
  for (const Json& n : *nicks) {
    if (!n.is_string()) return bad("поле nicks должно быть массивом текстов");
    const auto& s = n.get_ref<const std::string&>();
    // The limit is in bytes: 32 two-byte Cyrillic letters already fill it.
    if (s.size() > kNickMax) return bad("имя в nicks длиннее 64 байт");
    if (!validUtf8(s)) return bad("имя в nicks — не текст UTF-8");
  }
  std::string out = "{\"found\":{";
  bool first = true;
  // Keys already written. Ann and ANN both become "ann", and without this list "found" would hold
  // that member twice. The search is linear, bounded by kNicksMax.
  std::vector<std::string> said;
  for (const Json& n : *nicks) {
    // The same lower-casing as in makeSnapshot(); with a different one the lookup would miss names
    // that are playing.
    std::string key = toLowerUtf8(n.get_ref<const std::string&>());
    auto it = snap.seats.find(key);
    if (it == snap.seats.end()) continue;
    if (std::find(said.begin(), said.end(), key) != said.end()) continue;
    if (!first) out += ',';
    first = false;
    appendJsonString(out, key);
    out += ":{\"server\":";
    appendJsonString(out, shownName(snap.servers[it->second.server].entry));
    out += "}";
    said.push_back(std::move(key));
  }
  out += "}}";
  return Reply{200, std::move(out)};
}

std::string serversJson(const Snapshot& snap) {
  std::string out = "{\"finished\":" + std::to_string(snap.finishedAt) + ",\"seconds\":";
  appendNumber(out, snap.seconds);
  out += ",\"servers\":[";
  for (std::size_t i = 0; i < snap.servers.size(); ++i) {
    const ServerState& s = snap.servers[i];
    if (i) out += ',';
    out += "{\"name\":";
    appendJsonString(out, shownName(s.entry));
    out += ",\"address\":";
    appendJsonString(out, s.entry.ip);
    out += ",\"online\":";
    out += s.online ? "true" : "false";
    out += ",\"map\":";
    appendJsonString(out, s.map);
    out += ",\"count\":" + std::to_string(s.count) + ",\"bots\":" + std::to_string(s.bots) +
           ",\"max\":" + std::to_string(s.max) + ",\"ping\":" + std::to_string(s.ping) +
           ",\"players\":[";
    for (std::size_t k = 0; k < s.players.size(); ++k) {
      const PlayerInfo& p = s.players[k];
      if (k) out += ',';
      out += "{\"name\":";
      appendJsonString(out, p.name);
      out += ",\"score\":" + std::to_string(p.score) + ",\"seconds\":";
      appendNumber(out, p.seconds);
      out += "}";
    }
    out += "]}";
  }
  out += "]}";
  return out;
}

}  // namespace zentar::service
