// What the window shows, as plain values: the server, pack and friend rows, the selections, the
// status text, the progress and the server card. The app takes a snapshot under one short hold
// of the shared values' lock, so a paint sees one consistent state; painters draw from it holding
// no lock and reading no shared value. Accessible texts come from the same snapshot, so what a
// screen reader hears is what was painted. Rows carry data; their texts are made where they are
// drawn or read aloud.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/image.h"
#include "values/change.h"

namespace zentar {

// What is known of a server: nothing yet, it answered, or it stayed silent.
enum class ServerKind { unknown, online, offline };

// One row of the server list.
struct rowT {
  std::string name;
  std::string ip;
  std::string line2;
  std::string ping;
  bool main = false;
  ColorRef dot = 0;
  ServerKind kind = ServerKind::unknown;
};

// One pack of the configuration's "skins".
struct PackRow {
  std::string id;
  std::string name;
  bool installed = false;  // its id is in the profile's installed list
  std::shared_ptr<const Image> cover;  // its thumbnail (76×42, working order); null: placeholder
};

// One friend of the profile with what the last presence check said of them.
struct FriendRow {
  std::string nick;
  std::string server;  // where they play, when online
  bool online = false;
  bool asked = false;  // a check has answered since the list was last built
};

// A player as the server listed it: name, score, seconds played.
struct CardPlayer {
  std::string name;
  int score = 0;
  double seconds = 0;
};

// What the server card shows, as the server last told it.
struct ServerCardValue {
  enum class State { asking, answered, silent };
  bool open = false;
  std::uint64_t gen = 0;  // which opening of the card this is; answers of an earlier one are dropped
  int row = -1;           // the server list's row it belongs to
  std::string name;       // from the configuration
  std::string address;    // host:port, the configuration's "ip"
  State state = State::asking;
  std::string map;
  int players = 0, max = 0, bots = 0;
  bool password = false;
  bool listed = false;           // the player list came (a server may answer only the counts)
  std::vector<CardPlayer> list;  // as the server listed them
};

// The window's pages, one tab each.
inline constexpr int kPages = 5;

struct Shown {
  int page = 0;  // the tab shown, 0..kPages − 1
  std::vector<rowT> servers;
  int selServer = 0;
  std::string bannerStatus;  // the line about the main server
  std::vector<PackRow> packs;
  int selMod = 0;
  std::vector<FriendRow> friends;
  int selFriend = 0;
  std::string status;   // the status line
  double progress = 0;  // the progress bar's fill, 0..1 (NaN as set)
  bool installDisabled = false;
  ServerCardValue card;  // its players in the card's order
};

}  // namespace zentar
