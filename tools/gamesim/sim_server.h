// What one simulated game server is like, and its JSON form (the control channel's and the
// scenario files' language). Header-only and portable: the Windows tests include it to describe
// the servers they ask the native simulator for.
//
// JSON keys are the field names; binary fields (challengeBytes, raw, rawPlayers) are hex text. Missing keys
// keep their defaults.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zentar::tools {

struct SimPlayer {
  SimPlayer() = default;
  SimPlayer(std::string name, std::int32_t score, float duration, bool bot = false)
      : name(std::move(name)), score(score), duration(duration), bot(bot) {}

  std::string name;
  std::int32_t score = 0;
  float duration = 0;  // seconds on the server
  bool bot = false;    // counted among the bots of the information reply
};

struct SimServer {
  // The information reply (Source layout; the GoldSrc one carries the same values).
  std::string name = "ЗЕНТАР | Тестовый";
  std::string map = "de_dust2";
  std::string folder = "cstrike";
  std::string game = "Counter-Strike";
  int appId = 10;
  int protocol = 48;
  // Stated player count, bots included; sent as one byte. With a playerList, the information
  // reply states the list's size and its bots instead, so the two replies agree.
  int players = 0;
  int max = 32;
  int bots = 0;
  bool password = false;
  std::string version = "1.1.2.7/Stdio";
  bool extraData = false;  // the optional tail: game port, SteamID, keywords, game id

  // Behaviour.
  bool challenge = false;  // demand a challenge first, as current servers do
  std::string challengeBytes{"\x00\xA1\xFF\x7F", 4};  // with a zero and high bytes on purpose
  bool goldsrc = false;  // send the obsolete GoldSrc reply (type 0x6D) before the Source one
  bool silent = false;   // receive and log, never answer
  bool silentAfterChallenge = false;  // send the challenge, then ignore the challenged request
  int delayMs = 0;                    // every datagram leaves this late
  // > 0: every challenge is sent once more, this much after the first (a duplicated or late
  // datagram, as a busy line delivers them).
  int challengeAgainMs = 0;
  int truncate = -1;                  // cut every reply datagram to this many bytes (-1: whole)
  int split = 0;  // > 0: send each reply as 0xFFFFFFFE packets of this much payload
  std::optional<std::string> raw;  // answer every A2S_INFO request with exactly these bytes

  std::vector<SimPlayer> playerList;  // the A2S_PLAYER answer
  bool playersAtOnce = false;  // an old GoldSrc server: the list comes without a challenge
  std::optional<std::string> rawPlayers;  // answer every A2S_PLAYER request with these bytes
  bool silentToPlayers = false;  // answer the information query, never the player query
  // The players play on: every answer adds the time since the server started to each player's
  // duration, and scores move (up mostly, now and then down) as the seconds pass.
  bool live = false;
};

inline std::string simHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Hex back to bytes; pairs that are not hex digits give 0.
inline std::string simUnhex(const std::string& hex) {
  auto val = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(val(hex[i]) * 16 + val(hex[i + 1]));
  return out;
}

// The fields kept in JSON as they are, with their keys: one list for both directions.
template <class Server, class Visit>
void simPlainFields(Server& s, Visit&& field) {
  field("name", s.name);
  field("map", s.map);
  field("folder", s.folder);
  field("game", s.game);
  field("appId", s.appId);
  field("protocol", s.protocol);
  field("players", s.players);
  field("max", s.max);
  field("bots", s.bots);
  field("password", s.password);
  field("version", s.version);
  field("extraData", s.extraData);
  field("challenge", s.challenge);
  field("goldsrc", s.goldsrc);
  field("silent", s.silent);
  field("silentAfterChallenge", s.silentAfterChallenge);
  field("delayMs", s.delayMs);
  field("challengeAgainMs", s.challengeAgainMs);
  field("truncate", s.truncate);
  field("split", s.split);
  field("live", s.live);
  field("playersAtOnce", s.playersAtOnce);
  field("silentToPlayers", s.silentToPlayers);
}

inline nlohmann::json simServerJson(const SimServer& s) {
  nlohmann::json j = nlohmann::json::object();
  simPlainFields(s, [&](const char* key, const auto& value) { j[key] = value; });
  j["challengeBytes"] = simHex(s.challengeBytes);
  nlohmann::json players = nlohmann::json::array();
  for (const auto& p : s.playerList)
    players.push_back(
        {{"name", p.name}, {"score", p.score}, {"duration", p.duration}, {"bot", p.bot}});
  j["playerList"] = players;
  if (s.raw) j["raw"] = simHex(*s.raw);
  if (s.rawPlayers) j["rawPlayers"] = simHex(*s.rawPlayers);
  return j;
}

inline SimServer simServerFrom(const nlohmann::json& j) {
  SimServer s;
  if (!j.is_object()) return s;
  simPlainFields(s, [&](const char* key, auto& field) {
    auto it = j.find(key);
    if (it == j.end()) return;
    using T = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<T, bool>) {
      if (it->is_boolean()) field = it->template get<bool>();
    } else if constexpr (std::is_same_v<T, int>) {
      if (it->is_number_integer()) field = it->template get<int>();
    } else {
      if (it->is_string()) field = it->template get<std::string>();
    }
  });
  if (auto it = j.find("challengeBytes"); it != j.end() && it->is_string()) {
    s.challengeBytes = simUnhex(it->get<std::string>());
  }
  if (auto it = j.find("raw"); it != j.end() && it->is_string())
    s.raw = simUnhex(it->get<std::string>());
  if (auto it = j.find("rawPlayers"); it != j.end() && it->is_string())
    s.rawPlayers = simUnhex(it->get<std::string>());
  if (auto it = j.find("playerList"); it != j.end() && it->is_array()) {
    for (const auto& p : *it) {
      if (!p.is_object()) continue;
      SimPlayer pl;
      if (p.contains("name") && p["name"].is_string()) pl.name = p["name"].get<std::string>();
      if (p.contains("score") && p["score"].is_number_integer())
        pl.score = p["score"].get<std::int32_t>();
      if (p.contains("duration") && p["duration"].is_number())
        pl.duration = p["duration"].get<float>();
      if (p.contains("bot") && p["bot"].is_boolean()) pl.bot = p["bot"].get<bool>();
      s.playerList.push_back(std::move(pl));
    }
  }
  return s;
}

}  // namespace zentar::tools
