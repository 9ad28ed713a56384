// The five interface fonts the painters draw their texts with, and the TrueType title font the
// banner draws into its own image.
//
// Any thread: the window paints on its UI thread, while tests and tools paint on theirs, so the
// fonts made once are kept under a lock of their own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "ui/raster.h"
#include "ui/truetype.h"

namespace zentar {

inline const FontSpec kFontTitle{"Arial", 20, true};
inline const FontSpec kFontName{"Segoe UI", 12, false};
inline const FontSpec kFontSmall{"Segoe UI", 10, false};
inline const FontSpec kFontTab{"Arial", 11, true};
inline const FontSpec kFontButton{"Arial", 12, true};

struct UiFonts {
  FontRef fontTitle, fontName, fontSmall, fontTab, fontButton;
};

// The interface fonts realised for the canvas's DPI, created through it the first time a canvas
// of that DPI asks; once created, a font is never replaced. One set per DPI, so a window that
// moves to a monitor of another scale gets fonts of the right size.
const UiFonts& ensureFonts(Canvas& c);

// The smallest size fitFont goes down to.
inline constexpr int kFitMinPoints = 8;

// font when text fits maxW units on one line; otherwise the same face one point smaller, step by
// step, until it fits or reaches kFitMinPoints (then that size, which may still clip). The
// fixed-width buttons and the installed badge are narrower than some of their captions in Arial,
// and DrawTextEx would cut a centred caption at both ends. The smaller fonts are created through
// the canvas once per DPI and size and kept, like the interface fonts.
FontRef fitFont(Canvas& c, const FontRef& font, const std::string& text, int maxW);

// text when it fits maxW units on one line in font; otherwise its longest beginning that fits
// with "…" after it (white space before the "…" dropped), or "…" alone when nothing more fits.
// Cut between characters, never inside one. A maxW of 0 or less (a box with no room at all)
// leaves text as it is: nothing of it shows either way. Measured through the canvas, so both
// canvases cut the same text at their own widths.
std::string ellipsize(Canvas& c, const Font& font, const std::string& text, int maxW);

// Font files tried for the title, in order.
const std::vector<std::string>& titleFontPaths();

// The first of the files that reads and parses as a TrueType font, or null.
std::shared_ptr<const TrueType> loadFirstFont(const std::vector<std::string>& paths);

// Looks for the title font over titleFontPaths() on its first call only (or the first after
// releaseTitleFont); later calls do nothing.
void loadTitleFont();
// Lets go of the title font (its file's bytes, some 0.7 MB): the banner draws its title once and
// keeps the result, so the window holds no font file between builds. The next loadTitleFont
// reads the file again.
void releaseTitleFont();
// The title font once loadTitleFont found one; null otherwise.
std::shared_ptr<const TrueType> titleFont();

// Draws UTF-8 text into dst with the title font at size points (96 DPI), the first glyph's
// baseline origin at pixel (x, y), source-over in colour c, clipped to dst. False when there is
// no title font.
bool drawFTText(Image& dst, const std::string& text, int x, int y, int size, Color c);

// The same with a given font and an em in pixels, for painters at other scales and tools.
bool drawTtText(Image& dst, const TrueType& font, const std::string& text, float x, float y,
                float ppem, Color c);

}  // namespace zentar
