#include "app/render.h"

#include <cmath>
#include <map>

#include "app/news.h"
#include "app/values/selection.h"
#include "app/values/state.h"
#include "app/window_tree.h"
#include "config/config.h"
#include "config/friends.h"
#include "ui/banner.h"
#include "ui/bars.h"
#include "ui/button.h"
#include "ui/friends_list.h"
#include "ui/mods.h"
#include "ui/nav.h"
#include "ui/palette.h"
#include "ui/picture.h"
#include "ui/servers.h"

namespace zentar {

namespace {

const std::map<std::string, std::string>& targets() {
  static const std::map<std::string, std::string> m{
      {"banner", "bannerView"}, {"nav", "navBar"},         {"servers", "serverList"},
      {"mods", "modList"},      {"friends", "friendList"}, {"progress", "progressBar"},
      {"bottom", "bottomBar"}};
  return m;
}

// The page a widget lives on (-1: outside the pages).
int pageOf(const Node& root, const std::string& name, int page = -1) {
  if (root.name == name) return page;
  for (const Node& c : root.children) {
    int p = pageOf(c, name, c.kind == NodeKind::page ? c.page : page);
    if (p != -2) return p;
  }
  return -2;
}

const Image* bannerPicture() {
  static const Result<Image> pic = prepareBanner();
  return pic ? &*pic : nullptr;
}

// Grey of an empty editor's cue banner, as Windows draws it.
constexpr ColorRef kCueGrey = hexColor(0x6D6D6D);

std::string editorText(const std::string& name) {
  if (name == "folderEdit") return state.CsPath;
  if (name == "nickEdit") return state.Nick;
  if (name == "paramsEdit") return state.Params;
  if (name == "modDesc") return skinDesc(selMod);
  if (name == "newsView") return newsText(cfg());
  return {};
}

// Paints one node of the tree, w×h units, onto c (whose origin is the node's corner).
void paintNode(Canvas& c, const Node& n, int w, int h, const RenderOptions& opt,
               const PaintCtx& ctx) {
  switch (n.kind) {
    case NodeKind::painted: {
      static BannerCache banner;
      if (n.name == "bannerView") bannerPaint(c, ctx, bannerPicture(), banner);
      if (n.name == "navBar") navPaint(c, ctx, opt.page);
      if (n.name == "serverList") serversPaint(c, ctx);
      if (n.name == "modList") skinsPaint(c, ctx);
      if (n.name == "friendList") friendsPaint(c, ctx);
      if (n.name == "progressBar") progressPaint(c, ctx);
      if (n.name == "bottomBar") bottomPaint(c, ctx);
      return;
    }
    case NodeKind::button: {
      obtn b;
      b.name = n.name;
      b.text = n.text;
      b.primary = n.primary;
      b.pressed = opt.pressed && opt.target == "button:" + n.name;
      b.disabled = opt.disabled && opt.target == "button:" + n.name;
      paintButton(c, b, ctx);
      return;
    }
    case NodeKind::frame:
      (void)c.fillRect({0, 0, w, h}, n.bg.value_or(colBorder));
      return;
    case NodeKind::label: {
      FontRef f = c.createFont(*n.font);
      (void)c.text(*f, n.text, n.fg.value_or(colMuted), {0, 0, w, h}, kDtWordBreak);
      return;
    }
    case NodeKind::lineEdit: {
      (void)c.fillRect({0, 0, w, h}, n.bg.value_or(colSurface));
      FontRef f = c.createFont({"Segoe UI", 9, false});
      std::string text = editorText(n.name);
      bool cue = text.empty();
      (void)c.text(*f, cue ? n.cue : text, cue ? kCueGrey : n.fg.value_or(colText),
                   {4, 0, w - 8, h}, kDtVCenter | kDtSingleLine);
      return;
    }
    case NodeKind::textEdit: {
      (void)c.fillRect({0, 0, w, h}, n.bg.value_or(colSurface));
      FontRef f = c.createFont({"Segoe UI", 9, false});
      (void)c.text(*f, editorText(n.name), n.fg.value_or(colText), {6, 4, w - 12, h - 8},
                   kDtWordBreak);
      return;
    }
    default:
      return;
  }
}

const Node* nodeFor(const std::string& target) {
  std::string name;
  if (target.compare(0, 7, "button:") == 0) {
    name = target.substr(7);
  } else if (auto it = targets().find(target); it != targets().end()) {
    name = it->second;
  } else {
    return nullptr;
  }
  const Node* n = findNode(windowTree(), name);
  if (n && n->kind == NodeKind::button && target.compare(0, 7, "button:") != 0) return nullptr;
  if (n && target.compare(0, 7, "button:") == 0 && n->kind != NodeKind::button) return nullptr;
  return n;
}

void applySelect(const std::string& widget, int row) {
  if (widget == "serverList") selServer = row;
  if (widget == "modList") selMod = row;
  if (widget == "friendList") selFriend = row;
}

// A picture of w×h device pixels within the limits, or why not.
Error checkDeviceSize(int w, int h) {
  if (w <= kRenderMaxSide && h <= kRenderMaxSide &&
      static_cast<long long>(w) * h <= kRenderMaxPixels) {
    return {};
  }
  return Error::of("слишком большая картинка: " + std::to_string(w) + "×" + std::to_string(h) +
                   " точек (можно не больше " + std::to_string(kRenderMaxSide) +
                   " по стороне и 64 мегапикселей всего) — уменьшите размер или масштаб");
}

bool isList(const std::string& name) {
  return name == "serverList" || name == "modList" || name == "friendList";
}

}  // namespace

std::optional<std::string> targetWidget(const std::string& target) {
  const Node* n = nodeFor(target);
  if (!n) return std::nullopt;
  return n->name;
}

Result<Rendered> renderTarget(const RenderOptions& opt) {
  if (!(opt.scale > 0) || opt.scale > 8) return Error::of("масштаб должен быть от 0 до 8");
  const int dpi = static_cast<int>(std::lround(96 * opt.scale));
  if (opt.page < 0 || opt.page > 4) return Error::of("страница должна быть от 0 до 4");
  if (opt.target == "window") {
    int w = opt.w > 0 ? opt.w : kWindowW, h = opt.h > 0 ? opt.h : kWindowH;
    w = std::max(w, kWindowW);
    h = std::max(h, kWindowH);
    if (opt.select) {
      static const char* lists[] = {"serverList", "modList", "friendList"};
      if (opt.page < 3) applySelect(lists[opt.page], *opt.select);
    }
    if (Error e = checkDeviceSize(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96))) return e;
    auto placed = layoutWindow(w, h, opt.page);
    HeadlessCanvas win(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96), dpi);
    fillRect(win.target(), 0, 0, win.target().width(), win.target().height(), unpack(colBg));
    for (const ui::Placed& p : placed) {
      const Node* n = findNode(windowTree(), p.name);
      if (!n || n->kind == NodeKind::window || n->kind == NodeKind::panel ||
          n->kind == NodeKind::page) {
        continue;
      }
      HeadlessCanvas c(mulDiv(p.rect.w, dpi, 96), mulDiv(p.rect.h, dpi, 96), dpi);
      PaintCtx ctx;
      ctx.w = p.rect.w;
      ctx.h = p.rect.h;
      ctx.update = {0, 0, p.rect.w, p.rect.h};
      if (opt.cursor) ctx.cursor = Point{opt.cursor->x - p.rect.x, opt.cursor->y - p.rect.y};
      if (isList(p.name)) ctx.scroll = opt.scroll;
      paintNode(c, *n, p.rect.w, p.rect.h, opt, ctx);
      blendOver(win.target(), c.target(), mulDiv(p.rect.x, dpi, 96), mulDiv(p.rect.y, dpi, 96));
    }
    return Rendered{win.target(), {}};
  }
  const Node* n = nodeFor(opt.target);
  if (!n) return Error::of("неизвестная цель: " + opt.target);
  int page = pageOf(windowTree(), n->name);
  int w = opt.w, h = opt.h;
  if (w <= 0 || h <= 0) {
    auto placed = layoutWindow(kWindowW, kWindowH, page >= 0 ? page : opt.page);
    ui::Rect r = ui::find(placed, n->name);
    w = r.w;
    h = r.h;
  }
  if (opt.select) applySelect(n->name, *opt.select);
  if (Error e = checkDeviceSize(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96))) return e;
  HeadlessCanvas c(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96), dpi);
  PaintCtx ctx;
  ctx.w = w;
  ctx.h = h;
  ctx.update = {0, 0, w, h};
  ctx.cursor = opt.cursor;
  ctx.scroll = opt.scroll;
  paintNode(c, *n, w, h, opt, ctx);
  return Rendered{c.target(), c.calls()};
}

}  // namespace zentar
