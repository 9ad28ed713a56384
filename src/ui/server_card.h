// The server card: what a server says of itself, shown next to its row of the server list when
// the row is hovered for a moment or asked for from the keyboard. Its name and address come from
// the configuration; the map, the counts, the password and the players from the server, asked
// again every few seconds while the card is open.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/component.h"

namespace zentar {

// The card's width and its rows' pitch, units; at most kCardRowsShown player rows show at once,
// the rest by scrolling.
inline constexpr int kCardW = 340;
inline constexpr int kCardPitch = 20;
inline constexpr int kCardRowsShown = 12;

// The height of the band the player rows scroll in, for a card `h` units high.
inline constexpr int kCardRowsTop = 78;
inline constexpr int cardRowsH(int h) { return h - kCardRowsTop - 6; }

// The card's height for what it shows (units): the head, then a row per player up to
// kCardRowsShown, or one line of note.
int cardHeight(const ServerCardValue& v);

// The card's component: painted from the snapshot's card, its rows scrolled by ctx.scroll.
std::unique_ptr<Component> makeServerCard();

}  // namespace zentar
