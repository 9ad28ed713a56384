// What the window's lists do with their rows: the selections the app keeps for them, handed to
// each list when the window is built, and the pack's description beside the mods list.
#pragma once

#include <functional>
#include <string>

#include "core/result.h"
#include "ui/component.h"

namespace zentar {

// What the lists' actions ask of the window. UI thread.
struct ListWindow {
  std::function<void(int row)> connect;   // connects to the server list's row
  std::function<void(int row)> openCard;  // the server card for the row
  std::function<bool()> closeCard;        // false when no card was open
  std::function<int()> cardRow;           // the row the card is open for, −1 for none
  std::function<void(int row)> cardHover;  // the row the cursor rests on changed
  std::function<void(Canvas&, const Shown&, int w)> serversPainted;  // the names as painted
  std::function<Error(const std::string&)> copy;  // puts a text on the clipboard
};

// The actions of the list the window tree names `name` ("serverList", "modList", "friendList"):
// a row chosen becomes the list's selection, the change is announced, and a pack shows its
// description; the server list connects, shows its card and offers its menu, the friends list
// connects to a friend's server, the mods list installs. Without a window (`w` empty) only the
// selections. No actions for another name. UI thread.
ListActions listActions(const std::string& name, const ListWindow& w = {});

// The description of pack i ("" when there is none).
std::string skinDesc(int i);
// Puts pack i's description into the description editor (unchanged text is not set again).
// UI thread.
void skinShowDesc(int i);

}  // namespace zentar
