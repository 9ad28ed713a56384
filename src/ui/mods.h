// The mods page's list of packs: the cards with their cover thumbnails and installed badges.
#pragma once

#include <memory>
#include <string>

#include "ui/component.h"

namespace zentar {

inline constexpr int kModPitch = 56;
// What the accessible line of an installed pack adds to its name.
inline constexpr const char* kInstalledMark = "  [установлен]";

// The list over the snapshot's packs; a press selects through env.list.
std::unique_ptr<Component> makeModList(const ComponentEnv& env);

}  // namespace zentar
