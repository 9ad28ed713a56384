// What the server card asks a server: its information and its players, one exchange of each,
// on a background task while the card is open.
#pragma once

#include <string>
#include <vector>

#include "ui/shown.h"

namespace zentar {

struct CardAnswer {
  bool answered = false;  // false: the server stayed silent or answered nonsense
  std::string map;
  int players = 0, max = 0, bots = 0;
  bool password = false;
  bool listed = false;  // the player query answered too
  std::vector<CardPlayer> list;
};

// The information query, then the player query, of `address` (host:port). Blocks for up to two
// query time-outs each; touches no shared state.
CardAnswer askServerCard(const std::string& address);

// The card's value after an answer: answered with what the server said, or silent (the last
// answer's players dropped, as a silent server's row drops its counts).
void takeAnswer(ServerCardValue& card, const CardAnswer& a);

}  // namespace zentar
