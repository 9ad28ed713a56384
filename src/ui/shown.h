// What the window shows, as plain values: the server, pack and friend rows with their kinds, the
// selections, the status text, the progress and the covers. A snapshot is taken under one short
// hold of mu, so a paint sees one consistent state, and painters then draw from it holding no
// lock and reading no shared value. Accessible texts come from the same snapshot, so what a
// screen reader hears is what was painted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/image.h"
#include "ui/server_card.h"
#include "ui/servers.h"

namespace zentar {

struct PackRow {
  std::string text;        // the row's text, as listed ("Пак  [установлен]")
  std::string name;        // what the card shows: the text without the installed mark
  bool installed = false;  // shows the installed badge
  std::shared_ptr<const Image> cover;  // its thumbnail (76×42, working order); null: placeholder
  std::string id;
};

struct FriendRow {
  std::string row;   // the row's text, as listed
  std::string text;  // what the row shows, without its check mark
  bool online = false;
};

struct Shown {
  int page = 0;  // the tab shown (0..4)
  std::vector<rowT> servers;
  int selServer = 0;
  std::vector<PackRow> packs;
  int selMod = 0;
  std::vector<FriendRow> friends;
  int selFriend = 0;
  std::string bannerStatus;  // the line about the main server
  std::string status;        // the status line
  double progress = 0;       // the progress bar's fill, 0..1 (NaN as set)
  bool installDisabled = false;
  ServerCardValue card;  // its players in the card's order
};

// The parts of a snapshot a widget reads; takeShown fills only those asked for.
enum ShownPart : unsigned {
  kShowServers = 1u << 0,  // servers, selServer
  kShowPacks = 1u << 1,    // packs, selMod
  kShowFriends = 1u << 2,  // friends, selFriend
  kShowStatus = 1u << 3,   // status, progress
  kShowBanner = 1u << 4,   // bannerStatus
  kShowCard = 1u << 5,     // card
  kShowAll = (1u << 6) - 1,
};

// Whether a pack row's text shows the installed badge: it carries the installed mark's word.
bool packInstalled(const std::string& row);

// Takes the parts asked for from the shared values under one hold of mu (and coversMu inside it, in
// the covers' lock order); the page and the install button's state are the window's to fill in.
// UI thread, as the rows and selections are the UI thread's.
Shown takeShown(unsigned parts = kShowAll);

}  // namespace zentar
