/*
 * Checks a font's bytes and turns text into outlines for the rasteriser, with stb_truetype reading
 * the glyph shapes. Loading validates the table directory and picks a character map before stb
 * opens the same bytes, and a font that fails any step yields null. Drawing decodes UTF-8 to code
 * points, maps them to glyph indices, and walks each glyph's data before stb does, because stb
 * does not check offsets against the buffer's size.
 */
#include "ui/truetype.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

namespace zentar {

namespace {

// Big-endian reads that answer 0 for anything outside the bytes.
struct Bytes {
  const std::uint8_t* p = nullptr;
  std::size_t n = 0;
  // Compares len with what is left instead of adding off and len, which could wrap. With n = 100,
  // offset 96 takes a length of 4 but not 5.
  bool has(std::uint64_t off, std::uint64_t len) const { return off <= n && len <= n - off; }
  std::uint32_t u8(std::uint64_t off) const { return has(off, 1) ? p[off] : 0; }
  std::uint32_t u16(std::uint64_t off) const {
    return has(off, 2) ? (std::uint32_t{p[off]} << 8 | p[off + 1]) : 0;
  }
  // The 16-bit cast restores the sign: 0xFFFE reads as -2.
  std::int32_t s16(std::uint64_t off) const { return static_cast<std::int16_t>(u16(off)); }
  std::uint32_t u32(std::uint64_t off) const {
    return has(off, 4) ? (std::uint32_t{p[off]} << 24 | std::uint32_t{p[off + 1]} << 16 |
                          std::uint32_t{p[off + 2]} << 8 | p[off + 3])
                       : 0;
  }
};

struct Table {
  std::uint32_t off = 0, len = 0;
  bool present = false;
};

// The outermost glyph has depth 0, so four levels of components may lie below it.
constexpr int kMaxDepth = 4;          // nesting of composite glyphs
constexpr long kMaxPoints = 1 << 16;  // outline points of one glyph, components included
constexpr std::size_t kMaxFontBytes = 64u << 20;

}  // namespace

// Both b and info point into bytes, so the string must not change or move once parse has set them.
// Owning Impl through a pointer keeps that address fixed when ownership passes on.
struct TrueType::Impl {
  std::string bytes;
  Bytes b;
  stbtt_fontinfo info{};
  Table head, hhea, hmtx, maxp, loca, glyf, cmap;
  std::uint32_t numGlyphs = 0, numHMetrics = 0, unitsPerEm = 0;
  int locFormat = 0;
  std::uint64_t cmapSub = 0;  // absolute offset of the chosen cmap subtable; 0 when none
  int cmapFormat = 0;

  bool readDirectory();
  bool chooseCmap();
  std::uint32_t glyphIndex(char32_t cp) const;
  // The glyph's bytes [g1, g2) inside glyf; false for an empty glyph or one outside the table.
  bool glyphRange(std::uint32_t g, std::uint64_t& g1, std::uint64_t& g2) const;
  // Checks a glyph's data as the outline reader will walk it. Counts its points into *points.
  bool glyphOk(std::uint32_t g, int depth, long* points) const;
  // Glyphs past the last full metric record share its advance: with 3 records, glyph 10 uses
  // record 2.
  float advanceOf(std::uint32_t g, float scale) const {
    std::uint32_t i = numHMetrics == 0 ? 0 : std::min(g, numHMetrics - 1);
    return static_cast<float>(b.u16(std::uint64_t{hmtx.off} + 4u * i)) * scale;
  }
};

bool TrueType::Impl::readDirectory() {
  if (b.n < 12 || b.n > kMaxFontBytes) return false;
  std::uint32_t tag = b.u32(0);
  // Other signatures, such as 'OTTO' for CFF outlines or 'ttcf' for collections, are refused; the
  // checks below know only glyf outlines.
  if (tag != 0x00010000u && tag != 0x74727565u /* 'true' */) return false;
  std::uint32_t numTables = b.u16(4);
  // Covers every 16-byte record at once, which lets the tag comparison below read b.p directly.
  if (!b.has(12, 16ull * numTables)) return false;
  struct Want {
    const char* tag;
    Table* t;
  };
  Want wants[] = {{"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx}, {"maxp", &maxp},
                  {"loca", &loca}, {"glyf", &glyf}, {"cmap", &cmap}};
  for (std::uint32_t i = 0; i < numTables; ++i) {
    std::uint64_t rec = 12 + 16ull * i;
    std::uint32_t off = b.u32(rec + 8), len = b.u32(rec + 12);
    // Every table the reader looks up is found by the first record with its tag, as stb does.
    for (auto& w : wants) {
      if (!w.t->present && std::memcmp(b.p + rec, w.tag, 4) == 0) {
        // Only a table in the wanted list can fail the font here; a bad range on any other is
        // ignored.
        if (!b.has(off, len)) return false;
        *w.t = {off, len, true};
      }
    }
  }
  for (auto& w : wants) {
    if (!w.t->present) return false;
  }
  // These minimum lengths cover the fixed fields read next, for example the two bytes at head +
  // 50.
  if (head.len < 54 || hhea.len < 36 || maxp.len < 6 || cmap.len < 4) return false;
  unitsPerEm = b.u16(head.off + 18);
  locFormat = b.s16(head.off + 50);
  numGlyphs = b.u16(maxp.off + 4);
  numHMetrics = b.u16(hhea.off + 34);
  // A zero unitsPerEm would become a division by zero when the scale is computed.
  if (unitsPerEm == 0 || (locFormat != 0 && locFormat != 1) || numGlyphs == 0) return false;
  if (numHMetrics == 0 || numHMetrics > numGlyphs) return false;
  // Glyphs without a full record still have a 2-byte side bearing: 5 glyphs with 3 records need 12
  // + 4 = 16 bytes.
  if (hmtx.len < 4ull * numHMetrics + 2ull * (numGlyphs - numHMetrics)) return false;
  // There is one entry more than there are glyphs, because glyph g ends where entry g + 1 says.
  if (loca.len < (numGlyphs + 1ull) * (locFormat ? 4 : 2)) return false;
  // stb walks every encoding record of cmap when it opens the font.
  if (cmap.len < 4 + 8ull * b.u16(cmap.off + 2)) return false;
  return chooseCmap();
}

// A Unicode subtable: full-range format 12 first, then a BMP format 4.
bool TrueType::Impl::chooseCmap() {
  std::uint32_t n = b.u16(cmap.off + 2);
  std::uint64_t best = 0;
  int bestFormat = 0, bestRank = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t rec = cmap.off + 4 + 8ull * i;
    std::uint32_t platform = b.u16(rec), encoding = b.u16(rec + 2);
    std::uint64_t sub = std::uint64_t{cmap.off} + b.u32(rec + 4);
    bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode || !b.has(sub, 4)) continue;
    int format = static_cast<int>(b.u16(sub));
    int rank = 0;
    // The 16-byte header must be inside the file before its group count is used to size the
    // groups.
    if (format == 12 && b.has(sub, 16) && b.has(sub + 16, 12ull * b.u32(sub + 12))) rank = 2;
    if (format == 4 && b.has(sub, 14)) {
      std::uint64_t segX2 = b.u16(sub + 6);
      // Four arrays of segX2 bytes follow the 14-byte header, with a 2-byte pad after the first,
      // hence 16 + 4 × segX2.
      if (segX2 >= 2 && segX2 % 2 == 0 && b.has(sub + 16, 4 * segX2)) rank = 1;
    }
    // The strict comparison keeps the first of equally ranked subtables. Rank 0 is never chosen,
    // so a font without a usable map is refused.
    if (rank > bestRank) best = sub, bestFormat = format, bestRank = rank;
  }
  cmapSub = best;
  cmapFormat = bestFormat;
  return bestRank > 0;
}

// Returns 0, the missing-glyph index, for a character the font does not map. The result is always
// below numGlyphs.
std::uint32_t TrueType::Impl::glyphIndex(char32_t cp) const {
  std::uint32_t g = 0;
  if (cmapFormat == 12) {
    std::uint32_t groups = b.u32(cmapSub + 12);
    std::uint32_t lo = 0, hi = groups;
    // Binary search over groups sorted by code point. Each step shrinks the range, so the loop
    // ends even if the font's groups are out of order.
    while (lo < hi) {
      std::uint32_t mid = lo + (hi - lo) / 2;
      std::uint64_t rec = cmapSub + 16 + 12ull * mid;
      std::uint32_t start = b.u32(rec), end = b.u32(rec + 4);
      if (cp < start) {
        hi = mid;
      } else if (cp > end) {
        lo = mid + 1;
      } else {
        // Glyphs run in step with the characters: a group from 0x41 with first glyph 36 maps 0x43
        // to 38.
        g = b.u32(rec + 8) + (cp - start);
        break;
      }
    }
  } else if (cmapFormat == 4 && cp <= 0xFFFF) {
    std::uint32_t seg = b.u16(cmapSub + 6) / 2;
    // The extra 2 steps over the pad between the end codes and the start codes.
    std::uint64_t ends = cmapSub + 14, starts = ends + 2ull * seg + 2, deltas = starts + 2ull * seg,
                  ranges = deltas + 2ull * seg;
    std::uint32_t lo = 0, hi = seg;
    while (lo < hi) {  // the first segment whose end is at or past cp
      std::uint32_t mid = lo + (hi - lo) / 2;
      if (b.u16(ends + 2ull * mid) < cp) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    if (lo < seg) {
      std::uint32_t start = b.u16(starts + 2ull * lo), delta = b.u16(deltas + 2ull * lo),
                    ro = b.u16(ranges + 2ull * lo);
      if (cp >= start) {
        if (ro == 0) {
          // The sum wraps at 16 bits, which is how negative deltas work: 0x41 + 0xFFE3 gives 36.
          g = (cp + delta) & 0xFFFF;
        } else {
          // The range offset counts from the position of its own entry, not from the start of the
          // subtable. A stored 0 means no glyph, so the delta is not added to it.
          g = b.u16(ranges + 2ull * lo + ro + 2ull * (cp - start));
          if (g != 0) g = (g + delta) & 0xFFFF;
        }
      }
    }
  }
  return g < numGlyphs ? g : 0;
}

bool TrueType::Impl::glyphRange(std::uint32_t g, std::uint64_t& g1, std::uint64_t& g2) const {
  if (g >= numGlyphs) return false;
  if (locFormat == 0) {
    // The short format stores half the byte offset: an entry of 100 means byte 200.
    g1 = 2ull * b.u16(loca.off + 2ull * g);
    g2 = 2ull * b.u16(loca.off + 2ull * g + 2);
  } else {
    g1 = b.u32(loca.off + 4ull * g);
    g2 = b.u32(loca.off + 4ull * g + 4);
  }
  // Tested while still relative to glyf, so the range cannot run into another table. Equal offsets
  // are the normal form of an empty glyph, such as a space.
  if (g1 >= g2 || g2 > glyf.len) return false;
  g1 += glyf.off;
  g2 += glyf.off;
  return true;
}

// True means stb may read the glyph, including an empty one. The caller sets *points to 0 first,
// and it keeps adding up through the recursion, so the limit applies to a composite as a whole.
bool TrueType::Impl::glyphOk(std::uint32_t g, int depth, long* points) const {
  if (depth > kMaxDepth) return false;
  std::uint64_t g1, g2;
  if (g >= numGlyphs) return false;
  if (!glyphRange(g, g1, g2)) return true;  // empty: no outline, nothing read
  if (g2 - g1 < 10) return false;
  // This view ends with the glyph, so the checks below also fail on data that would run on into
  // the next one.
  const Bytes gb{b.p + g1, static_cast<std::size_t>(g2 - g1)};
  std::int32_t contours = gb.s16(0);
  if (contours == 0) return true;
  if (contours > 0) {
    std::uint64_t p = 10 + 2ull * contours;
    // The 2 extra bytes are the instruction length, read further down.
    if (!gb.has(10, 2ull * contours + 2)) return false;
    std::uint32_t prev = 0;
    for (std::int32_t i = 0; i < contours; ++i) {
      std::uint32_t e = gb.u16(10 + 2ull * i);
      // Contour ends must rise strictly, since the last one is taken as the highest point number.
      if (i > 0 && e <= prev) return false;
      prev = e;
    }
    // Points count from 0, so contour ends 3 and 7 mean 8 points.
    long n = static_cast<long>(prev) + 1;
    *points += n + 2L * contours;
    if (*points > kMaxPoints) return false;
    p += 2 + gb.u16(p);  // instructions
    // Flags, as the reader walks them: a repeat count applies to the following points.
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(n));
    std::uint8_t f = 0;
    unsigned repeat = 0;
    for (long i = 0; i < n; ++i) {
      if (repeat == 0) {
        if (!gb.has(p, 1)) return false;
        f = gb.p[p++];
        // The next byte says how many more points reuse this flag: a count of 3 covers 4 points in
        // all.
        if (f & 8) {
          if (!gb.has(p, 1)) return false;
          repeat = gb.p[p++];
        }
      } else {
        --repeat;
      }
      flags[static_cast<std::size_t>(i)] = f;
    }
    std::uint64_t coords = 0;
    for (std::uint8_t fl : flags) {
      // A short coordinate takes 1 byte, a repeated one none and any other 2. Flag 0x12 thus needs
      // 1 byte for x and 2 for y.
      coords += (fl & 2) ? 1 : ((fl & 16) ? 0 : 2);
      coords += (fl & 4) ? 1 : ((fl & 32) ? 0 : 2);
    }
    return gb.has(p, coords);
  }
  // Composite: every component record inside the glyph, placed by x/y offsets, each component
  // itself sound.
  std::uint64_t p = 10;
  for (int count = 0;; ++count) {
    // Each component recurses, so the number of records is capped as well as the depth.
    if (count > 64 || !gb.has(p, 4)) return false;
    std::uint32_t fl = gb.u16(p), comp = gb.u16(p + 2);
    p += 4;
    if (!(fl & 2)) return false;  // anchoring by point numbers is not read
    // The two offsets are 16-bit words or single bytes.
    p += (fl & 1) ? 4 : 2;
    // An optional transform follows: one scale, separate x and y scales, or a 2 × 2 matrix, at 2
    // bytes a value.
    if (fl & (1 << 3)) {
      p += 2;
    } else if (fl & (1 << 6)) {
      p += 4;
    } else if (fl & (1 << 7)) {
      p += 8;
    }
    if (p > gb.n) return false;
    // The growing depth also stops a glyph that contains itself, directly or through others.
    if (comp >= numGlyphs || !glyphOk(comp, depth + 1, points)) return false;
    if (!(fl & (1 << 5))) break;
  }
  return true;
}

TrueType::~TrueType() = default;

std::shared_ptr<const TrueType> TrueType::parse(std::string bytes) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  // Taken only after the move into Impl, because moving a short string relocates its characters.
  impl->b = Bytes{reinterpret_cast<const std::uint8_t*>(impl->bytes.data()), impl->bytes.size()};
  if (!impl->readDirectory()) return nullptr;
  auto* data = reinterpret_cast<unsigned char*>(impl->bytes.data());
  if (!stbtt_InitFont(&impl->info, data, 0)) return nullptr;
  // stb found the same tables by the same rule; anything else means we read another font.
  if (static_cast<std::uint32_t>(impl->info.glyf) != impl->glyf.off ||
      static_cast<std::uint32_t>(impl->info.loca) != impl->loca.off ||
      static_cast<std::uint32_t>(impl->info.numGlyphs) != impl->numGlyphs ||
      impl->info.indexToLocFormat != impl->locFormat) {
    return nullptr;
  }
  std::shared_ptr<TrueType> t(new TrueType);
  t->impl_ = std::move(impl);
  return t;
}

TrueType::VMetrics TrueType::vmetrics(float ppem) const {
  const Impl& m = *impl_;
  // Converts font units to pixels: at ppem 16 with 2048 units per em, an ascender of 1920 becomes
  // 15.
  float s = ppem / static_cast<float>(m.unitsPerEm);
  return {static_cast<float>(m.b.s16(m.hhea.off + 4)) * s,
          static_cast<float>(m.b.s16(m.hhea.off + 6)) * s,
          static_cast<float>(m.b.s16(m.hhea.off + 8)) * s};
}

namespace {
// Formatting characters with no look of their own: the direction marks, embeddings, overrides
// and isolates, the zero-width space and joiners, the word joiner and the byte-order mark.
// Text drawing takes them as instructions, never as glyphs, so they take no room here either.
bool invisibleFormat(char32_t cp) {
  return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2069) || cp == 0xFEFF;
}
}  // namespace

// Skips the same characters and adds the same advances as addText, so measured and drawn widths
// agree. No kerning is applied in either.
float TrueType::advance(const std::string& utf8, float ppem) const {
  const Impl& m = *impl_;
  float s = ppem / static_cast<float>(m.unitsPerEm);
  float x = 0;
  for (char32_t cp : decodeUtf8(utf8))
    if (!invisibleFormat(cp)) x += m.advanceOf(m.glyphIndex(cp), s);
  return x;
}

// Adds the outlines to z without drawing them, with the baseline at y, and returns the width
// advanced, not the final x.
float TrueType::addText(Raster& z, const std::string& utf8, float x, float y, float ppem) const {
  const Impl& m = *impl_;
  float s = ppem / static_cast<float>(m.unitsPerEm);
  float pen = 0;
  for (char32_t cp : decodeUtf8(utf8)) {
    if (invisibleFormat(cp)) continue;
    std::uint32_t g = m.glyphIndex(cp);
    long points = 0;
    // A glyph that fails the check leaves a gap: its outline is skipped but the pen still moves
    // on.
    if (m.glyphOk(g, 0, &points)) {
      stbtt_vertex* v = nullptr;
      int n = stbtt_GetGlyphShape(&m.info, static_cast<int>(g), &v);
      float ox = x + pen;
      auto X = [&](float fx) { return ox + fx * s; };
      // Font y grows upwards and image y downwards, hence the minus.
      auto Y = [&](float fy) { return y - fy * s; };
      float cx = 0, cy = 0;  // current point, font units
      for (int i = 0; i < n; ++i) {
        const stbtt_vertex& e = v[i];
        switch (e.type) {
          case STBTT_vmove:
            z.moveTo(X(e.x), Y(e.y));
            break;
          case STBTT_vline:
            z.lineTo(X(e.x), Y(e.y));
            break;
          case STBTT_vcurve: {
            // A quadratic as the cubic with the same curve.
            float c1x = cx + 2.0f / 3.0f * (e.cx - cx), c1y = cy + 2.0f / 3.0f * (e.cy - cy);
            // Each control point lies two thirds of the way from an end to the quadratic's
            // control: 0, 3, 6 gives controls 2 and 4.
            float c2x = e.x + 2.0f / 3.0f * (e.cx - e.x), c2y = e.y + 2.0f / 3.0f * (e.cy - e.y);
            z.cubicTo(X(c1x), Y(c1y), X(c2x), Y(c2y), X(e.x), Y(e.y));
            break;
          }
          case STBTT_vcubic:
            z.cubicTo(X(e.cx), Y(e.cy), X(e.cx1), Y(e.cy1), X(e.x), Y(e.y));
            break;
        }
        // The next curve needs this as its start, since stb's vertices carry only their end
        // points.
        cx = e.x;
        cy = e.y;
      }
      // Closes the glyph's last contour; earlier ones are closed by the moveTo that follows them.
      z.close();
      stbtt_FreeShape(&m.info, v);
    }
    pen += m.advanceOf(g, s);
  }
  return pen;
}

// Never fails: each byte that does not start a valid sequence becomes U+FFFD.
std::u32string decodeUtf8(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned c = p[i];
    // The lead byte's high bits give the length; 0 marks a stray continuation byte or an invalid
    // lead.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Smallest code point allowed for each length, which rejects overlong forms: C0 80 decodes to
    // 0, below 0x80.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      out.push_back(0xFFFD);
      // Moves one byte only, so a valid character right after a broken sequence is kept. A text
      // cut off after E2 82 ends in two U+FFFD.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace zentar
