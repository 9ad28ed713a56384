#include "ui/mods.h"

#include <mutex>

#include "app/values/selection.h"
#include "app/values/state.h"
#include "app/values/status.h"
#include "app/values/view.h"
#include "config/config.h"
#include "ui/covers.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/picture.h"

namespace zentar {

std::vector<std::string> modRows;

void buildSkinList() {
  modRows.clear();
  if (const Json* skins = jsonArray(cfg(), "skins")) {
    const auto installed = state.Installed.value_or(std::vector<std::string>{});
    for (const Json& s : *skins) {
      std::string name = jsonText(&s, "name"), id = jsonText(&s, "id");
      bool on = std::find(installed.begin(), installed.end(), id) != installed.end();
      modRows.push_back(on ? name + kInstalledMark : name);
    }
  }
  repaint(Widget::modList);
}

std::string skinDesc(int i) {
  const Json* skins = jsonArray(cfg(), "skins");
  if (!skins || i < 0 || static_cast<std::size_t>(i) >= skins->size()) return {};
  return jsonText(&(*skins)[static_cast<std::size_t>(i)], "desc");
}

void skinShowDesc(int i) {
  View* v = view();
  if (!v) return;
  std::string text = skinDesc(i);
  if (v->text(Widget::modDesc) != text) v->setText(Widget::modDesc, text);
}

void modClick(int y, int scroll) {
  if (y + scroll < 0) return;
  int k = (y + scroll) / kModPitch;
  if (k >= static_cast<int>(modRows.size())) return;
  selMod = k;
  repaint(Widget::modList);
  skinShowDesc(k);
}

void skinsPaint(Canvas& c, const PaintCtx& ctx) {
  std::lock_guard lock(mu);
  const UiFonts& f = ensureFonts(c);
  Rect r = paintArea(ctx, 10, false);
  const int W = r.w, H = r.h;
  Image img(c.dev(W), c.dev(H));
  fillRect(img, 0, 0, img.width(), img.height(), unpack(colSurface));
  if (modRows.empty()) {
    (void)c.image(img, r.x, r.y);
    (void)c.text(*f.fontName, "Список паков пуст (нет связи с сервером?)", colMuted, r,
                 kDtCenter | kDtVCenter);
    return;
  }
  const int n = static_cast<int>(modRows.size());
  const int contentH = kModPitch * n;
  const int scroll = clampScroll(ctx.scroll, contentH, H);
  auto mouse = cursorIn(ctx, W, H);
  const Json* skins = jsonArray(cfg(), "skins");
  // Only whole rows are drawn.
  auto visible = [&](int i) {
    int d = kModPitch * i - scroll;
    return d >= 0 && d + kModPitch <= H;
  };
  for (int i = 0; i < n; ++i) {
    if (!visible(i)) continue;
    const int d = kModPitch * i - scroll;
    const std::string& row = modRows[static_cast<std::size_t>(i)];
    if (i == selMod) {
      fillRR(img, c.dev(8), c.dev(d + 4), c.dev(W - 8), c.dev(d + 52), c.dev(8),
             unpack(colSurfaceHi));
    } else if (mouse && d <= mouse->y && mouse->y < d + kModPitch) {
      fillRR(img, c.dev(8), c.dev(d + 4), c.dev(W - 8), c.dev(d + 52), c.dev(8), unpack(colHover));
    }
    std::string id;
    if (skins && static_cast<std::size_t>(i) < skins->size()) {
      id = jsonText(&(*skins)[static_cast<std::size_t>(i)], "id");
    }
    const Image* thumb = nullptr;
    Image scaled;
    {
      std::lock_guard cl(coversMu);
      auto it = covers.find(id);
      if (it != covers.end()) {
        // Thumbnails are made once at 76×42; other scales stretch a copy to the card's size.
        scaled = c.dev(76) == kThumbW
                     ? it->second
                     : scaleCR(it->second, c.dev(92) - c.dev(16), c.dev(d + 49) - c.dev(d + 7));
        thumb = &scaled;
      }
    }
    if (thumb) {
      blendOver(img, *thumb, c.dev(16), c.dev(d + 7));
    } else {
      fillRR(img, c.dev(16), c.dev(d + 7), c.dev(92), c.dev(d + 49), c.dev(8),
             unpack(colSurfaceHi));
    }
    if (row.find("установлен") != std::string::npos) {
      fillRR(img, c.dev(W - 118), c.dev(d + 19), c.dev(W - 16), c.dev(d + 37), c.dev(9),
             unpack(hexColor(0x40361C)));
    }
  }
  drawScrollIndicator(c, img, H, contentH, scroll, W);
  (void)c.image(img, r.x, r.y);
  for (int i = 0; i < n; ++i) {
    if (!visible(i)) continue;
    const int d = kModPitch * i - scroll;
    std::string row = modRows[static_cast<std::size_t>(i)];
    bool badge = row.find("установлен") != std::string::npos;
    if (auto at = row.find(kInstalledMark); at != std::string::npos) {
      row.erase(at, std::string(kInstalledMark).size());
    }
    (void)c.text(*f.fontName, row, colText, {104, d + 8, W - 230, 20}, kDtVCenter | kDtSingleLine);
    if (badge) {
      (void)c.text(*f.fontTab, "УСТАНОВЛЕН", colAccent, {W - 114, d + 19, 94, 18},
                   kDtCenter | kDtVCenter | kDtSingleLine);
    }
  }
}

}  // namespace zentar
