// The mods page's list of packs: the row texts, the selection, the description under the list,
// and the painting of the cards with their cover thumbnails and installed badges.
#pragma once

#include <string>
#include <vector>

#include "platform/canvas.h"
#include "ui/paint.h"

namespace zentar {

// One row text per element of cfg's "skins": its name, plus "  [установлен]" when its id is in
// the profile's installed list. UI thread only.
extern std::vector<std::string> modRows;

inline constexpr int kModPitch = 56;
inline constexpr const char* kInstalledMark = "  [установлен]";

// Rebuilds modRows from cfg and the profile and repaints the list. UI thread.
void buildSkinList();
// The description of pack i ("" when there is none).
std::string skinDesc(int i);
// Puts pack i's description into modDesc (unchanged text is not set again). UI thread.
void skinShowDesc(int i);
// Mouse-down at y (scroll as painted): selects the row under it, repaints, shows its
// description. UI thread.
void modClick(int y, int scroll = 0);

// Paints the cards from a snapshot of the rows, the selection and the covers.
void skinsPaint(Canvas& c, const PaintCtx& ctx);

}  // namespace zentar
