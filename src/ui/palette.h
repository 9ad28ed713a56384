// The launcher's nine colours, as toolkit colour values laid out 0x00BBGGRR (red in the low
// byte), and the literal colours the painters use, written as on the screen.
#pragma once

#include "ui/raster.h"

namespace zentar {

inline constexpr ColorRef colBg = hexColor(0x101114);
inline constexpr ColorRef colSurface = hexColor(0x16181C);
inline constexpr ColorRef colSurfaceHi = hexColor(0x1E2127);
inline constexpr ColorRef colAccent = hexColor(0xFFB21A);
inline constexpr ColorRef colOnline = hexColor(0x4CCF6A);
inline constexpr ColorRef colOffline = hexColor(0xFF5B52);
inline constexpr ColorRef colMuted = hexColor(0x8C929E);
inline constexpr ColorRef colText = hexColor(0xF2F1ED);
inline constexpr ColorRef colBorder = hexColor(0x2C3038);

static_assert(colBg == 0x141110 && colAccent == 0x1AB2FF && colBorder == 0x38302C);

// Hover band of the lists.
inline constexpr ColorRef colHover = hexColor(0x1C1F24);

}  // namespace zentar
