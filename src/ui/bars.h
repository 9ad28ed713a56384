// The two thin status widgets: the bottom bar with the status text and the launcher's version,
// and the download progress bar on the mods page.
#pragma once

#include <string>

#include "platform/canvas.h"
#include "ui/paint.h"

namespace zentar {

// The right-hand text of the bottom bar: "ЗЕНТАР v" + version + " · " + the site's domain.
std::string versionText();

// Paints straight onto the canvas (no image), from a snapshot of statusText.
void bottomPaint(Canvas& c, const PaintCtx& ctx);
// Paints the track and the fill for a snapshot of `progress`.
void progressPaint(Canvas& c, const PaintCtx& ctx);

}  // namespace zentar
