// The friends list: one row per friend with a status dot and one line of text; a press selects
// a row. The rows themselves (friendRows, selFriend, buildFriends) are the friends feature's.
#pragma once

#include <string>

#include "platform/canvas.h"
#include "ui/paint.h"

namespace zentar {

inline constexpr int kFriendPitch = 34;

// What a row shows: its text without a leading check mark, trimmed.
std::string friendShown(const std::string& row);
// A row is online when it begins with the check mark U+2713.
bool friendOnline(const std::string& row);

// Paints a snapshot of friendRows with selFriend.
void friendsPaint(Canvas& c, const PaintCtx& ctx);
// Mouse-down at y (scroll as painted): selects the friend under it when there is one (counted in
// the profile) and repaints. UI thread.
void friendClick(int y, int scroll = 0);

}  // namespace zentar
