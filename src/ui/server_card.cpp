#include "ui/server_card.h"

#include <algorithm>

#include "core/format.h"
#include "ui/component.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace zentar {


namespace {

// The head: the name, the map and counts, a rule, the column titles; the rows start below it.
constexpr int kHeadH = kCardRowsTop;
constexpr int kPad = 14;
// The time column holds "999:59:59" (a time played is ч:мм:сс from an hour on); the score
// column, right-aligned like it, gives up what the time took, so the names keep their width.
constexpr int kScoreW = 48, kTimeW = 72;

}  // namespace

int cardHeight(const ServerCardValue& v) {
  int rows = 1;  // a note: asking, silent or nobody there
  if (v.state == ServerCardValue::State::answered && !v.list.empty()) {
    rows = std::min(static_cast<int>(v.list.size()), kCardRowsShown);
  }
  return kHeadH + rows * kCardPitch + 10;
}

namespace {

std::string countsText(const ServerCardValue& v) {
  std::string t = std::to_string(v.players) + "/" + std::to_string(v.max) + " игроков";
  if (v.bots > 0) t += " (ботов: " + std::to_string(v.bots) + ")";
  return t;
}

std::string mapText(const ServerCardValue& v) {
  return "Карта: " + (v.map.empty() ? std::string("—") : v.map);
}

const char* noteText(const ServerCardValue& v) {
  switch (v.state) {
    case ServerCardValue::State::asking:
      return "Спрашиваю сервер…";
    case ServerCardValue::State::silent:
      return "не отвечает";
    case ServerCardValue::State::answered:
      break;
  }
  if (!v.listed) return "Список игроков сервер не прислал";
  // Players still connecting are counted but not listed: the counts are not contradicted.
  return v.players > 0 ? "Сервер не назвал своих игроков" : "На сервере никого нет";
}

// A padlock 12 units wide with its top-left corner at (x, y), device pixels from units.
void drawLock(Canvas& c, Image& img, int x, int y, Color col, Color bg) {
  fillRR(img, c.dev(x + 2), c.dev(y), c.dev(x + 10), c.dev(y + 9), c.dev(4), col);
  fillRR(img, c.dev(x + 4), c.dev(y + 2), c.dev(x + 8), c.dev(y + 9), c.dev(2), bg);
  fillRR(img, c.dev(x), c.dev(y + 6), c.dev(x + 12), c.dev(y + 15), c.dev(2), col);
}

class ServerCard final : public Component {
 public:
  unsigned needs() const override { return part::card; }

  void paint(Canvas& c, const PaintCtx& ctx, const Shown& s) override {
    const UiFonts& f = ensureFonts(c);
    const ServerCardValue& v = s.card;
    const int W = ctx.w, H = ctx.h;
    reshape(img_, c.dev(W), c.dev(H));
    fillRect(img_, 0, 0, img_.width(), img_.height(), unpack(colBorder));
    fillRect(img_, c.dev(1), c.dev(1), img_.width() - c.dev(1), img_.height() - c.dev(1),
             unpack(colSurfaceHi));
    const bool lock = v.state == ServerCardValue::State::answered && v.password;
    if (lock) drawLock(c, img_, W - kPad - 12, 11, unpack(colAccent), unpack(colSurfaceHi));
    fillRect(img_, c.dev(kPad), c.dev(54), c.dev(W - kPad), c.dev(55), unpack(colBorder));
    const int n = static_cast<int>(v.list.size());
    const int rowsTop = kHeadH, viewH = cardRowsH(H);
    const int contentH = n * kCardPitch;
    const int scroll = clampScroll(ctx.scroll, contentH, viewH);
    c.image(img_, 0, 0);
    if (v.state == ServerCardValue::State::answered && contentH > viewH && viewH > 8) {
      // The rows' band with its indicator at the right, as the lists draw theirs.
      reshape(band_, c.dev(W - 2), c.dev(viewH));
      fillRect(band_, 0, 0, band_.width(), band_.height(), unpack(colSurfaceHi));
      drawScrollIndicator(c, band_, viewH, contentH, scroll, W - 2);
      c.image(band_, 1, rowsTop);
    }

    const int nameW = W - 2 * kPad - (lock ? 20 : 0);
    c.text(*f.fontName, ellipsize(c, *f.fontName, v.name, nameW), colText,
                 {kPad, 10, nameW, 18}, kDtLeft);
    if (v.state == ServerCardValue::State::answered) {
      // The counts whole when they fit beside a map name of 80 units; the map takes the rest.
      const std::string counts = countsText(v);
      const int room = W - 2 * kPad;
      const int countsW = std::min(c.textWidth(*f.fontSmall, counts) + 2, room - 80);
      const int mapW = room - countsW - 8;
      c.text(*f.fontSmall, ellipsize(c, *f.fontSmall, mapText(v), mapW), colAccent,
                   {kPad, 31, mapW, 16}, kDtLeft);
      c.text(*f.fontSmall, ellipsize(c, *f.fontSmall, counts, countsW), colMuted,
                   {W - kPad - countsW, 31, countsW, 16}, kDtRight);
    } else {
      c.text(*f.fontSmall, ellipsize(c, *f.fontSmall, v.address, W - 2 * kPad), colMuted,
                   {kPad, 32, W - 2 * kPad, 14}, kDtLeft);
    }
    const int nameCol = W - 2 * kPad - kScoreW - kTimeW - 8;
    c.text(*f.fontSmall, "Игрок", colMuted, {kPad, 60, nameCol, 14}, kDtLeft);
    c.text(*f.fontSmall, "Счёт", colMuted, {W - kPad - kTimeW - kScoreW, 60, kScoreW, 14},
                 kDtRight);
    c.text(*f.fontSmall, "Время", colMuted, {W - kPad - kTimeW, 60, kTimeW, 14}, kDtRight);

    if (v.state != ServerCardValue::State::answered || n == 0) {
      const ColorRef col = v.state == ServerCardValue::State::silent ? colOffline : colMuted;
      c.text(*f.fontSmall, noteText(v), col, {kPad, rowsTop + 3, W - 2 * kPad, 14},
                   kDtLeft);
      return;
    }
    for (int i = 0; i < n; ++i) {
      const int t = rowsTop + i * kCardPitch - scroll;
      // Only whole rows: a cut one would be painted over the head or the border.
      if (t < rowsTop || t + kCardPitch > rowsTop + viewH + 1) continue;
      const CardPlayer& p = v.list[static_cast<std::size_t>(i)];
      const std::string name = p.name.empty() ? std::string("(без имени)") : p.name;
      c.text(*f.fontSmall, ellipsize(c, *f.fontSmall, name, nameCol),
                   p.name.empty() ? colMuted : colText, {kPad, t + 2, nameCol, 16}, kDtLeft);
      c.text(*f.fontSmall, std::to_string(p.score), colText,
                   {W - kPad - kTimeW - kScoreW, t + 2, kScoreW, 16}, kDtRight);
      c.text(*f.fontSmall, formatPlayed(p.seconds), colMuted,
                   {W - kPad - kTimeW, t + 2, kTimeW, 16}, kDtRight);
    }
  }

  std::string accessible(const Shown& s) const override {
    const ServerCardValue& v = s.card;
    if (!v.open) return {};
    std::string t = v.name + " — " + v.address;
    if (v.state != ServerCardValue::State::answered) return t + "\n" + noteText(v);
    t += "\n" + mapText(v) + " — " + countsText(v);
    if (v.password) t += " — вход по паролю";
    if (v.list.empty()) return t + "\n" + noteText(v);
    for (const CardPlayer& p : v.list) {
      t += "\n" + (p.name.empty() ? std::string("(без имени)") : p.name) + " — счёт " +
           std::to_string(p.score) + " — " + formatPlayed(p.seconds);
    }
    return t;
  }

  int pitch() const override { return kCardPitch; }
  int rows(const Shown& s) const override { return static_cast<int>(s.card.list.size()); }

 private:
  Image img_, band_;
};

}  // namespace

std::unique_ptr<Component> makeServerCard() { return std::make_unique<ServerCard>(); }

}  // namespace zentar
