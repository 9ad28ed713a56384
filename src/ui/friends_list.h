// The friends list: one row per friend with a status dot and one line of text; a press selects
// a row through the app's action.
#pragma once

#include <memory>
#include <string>

#include "ui/component.h"

namespace zentar {

inline constexpr int kFriendPitch = 34;

// What a friend's row is read aloud as (and printed by the console program): "✓ nick — server"
// online, "  nick — не в сети" when a check found them away, the nickname alone before a check.
std::string friendLine(const FriendRow& r);
// What the row shows: the line without its check mark, trimmed.
std::string friendText(const FriendRow& r);

// The list over the snapshot's friends; a press selects through env.list.
std::unique_ptr<Component> makeFriendList(const ComponentEnv& env);

}  // namespace zentar
