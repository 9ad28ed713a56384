// What the window's lists do with their rows: the selections the app keeps for them, handed to
// each list when the window is built, and the pack's description beside the mods list.
#pragma once

#include <string>

#include "ui/component.h"

namespace zentar {

// The actions of the list the window tree names `name` ("serverList", "modList", "friendList"):
// a row chosen becomes the list's selection, the change is announced, and a pack shows its
// description. No actions for another name. UI thread.
ListActions listActions(const std::string& name);

// The description of pack i ("" when there is none).
std::string skinDesc(int i);
// Puts pack i's description into the description editor (unchanged text is not set again).
// UI thread.
void skinShowDesc(int i);

}  // namespace zentar
