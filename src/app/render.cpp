/*
 * Turns a named target, either the whole window, the server card or a single widget, into a
 * picture, by building the launcher's window on a headless toolkit and painting it into memory
 * canvases. Sizes and positions are kept in units of 96 to the inch and become device pixels
 * through mulDiv just before a canvas is made or blended. The selection lives in shared values, so
 * it is written before the preview window is built from them. The preview takes over the shared
 * view for its lifetime, and errors come back as results with nothing drawn.
 */
#include "app/render.h"

#include <chrono>

#include <cmath>
#include <map>

#include "app/install_commands.h"
#include "app/list_actions.h"
#include "app/main_window.h"
#include "app/news.h"
#include "app/window_tree.h"
#include "config/config.h"
#include "config/friends.h"
#include "platform/toolkit_headless.h"
#include "ui/mods.h"
#include "ui/palette.h"
#include "ui/picture.h"
#include "values/selection.h"
#include "values/state.h"
#include "values/tasks.h"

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
  // The root itself may be the match, so a name outside any page returns the -1 it started with.
  if (root.name == name) return page;
  for (const Node& c : root.children) {
    // A page node replaces the number for its whole subtree; other nodes hand down the one they
    // received.
    int p = pageOf(c, name, c.kind == NodeKind::page ? c.page : page);
    if (p != -2) return p;
  }
  // -2 means the name is not in this subtree, kept apart from -1, which is a real answer and must
  // end the search.
  return -2;
}

// Prepared on the first call and kept until the program ends, so the pointer stays valid for every
// preview. A failed preparation is kept too, and gives null each time.
const Image* bannerPicture() {
  static const Result<Image> pic = prepareBanner();
  return pic ? &*pic : nullptr;
}

// Grey of an empty editor's cue banner, as Windows draws it.
constexpr ColorRef kCueGrey = hexColor(0x6D6D6D);

// Draws a native leaf of the window (a frame, a label, an editor) as the system draws it, with
// the text the window's control holds. Painted widgets are drawn by the window itself.
void paintLeaf(Canvas& c, const Node& n, const std::string& text, int w, int h) {
  switch (n.kind) {
    case NodeKind::frame:
      c.fillRect({0, 0, w, h}, n.bg.value_or(colBorder));
      return;
    case NodeKind::label: {
      // The font is dereferenced without a test, so a label in the tree must carry one.
      FontRef f = c.createFont(*n.font);
      c.text(*f, text, n.fg.value_or(colMuted), {0, 0, w, h}, kDtWordBreak);
      return;
    }
    case NodeKind::lineEdit: {
      c.fillRect({0, 0, w, h}, n.bg.value_or(colSurface));
      FontRef f = c.createFont({"Segoe UI", 9, false});
      // An empty editor shows its cue in grey instead of its text, and the cue ignores the node's
      // own text colour.
      bool cue = text.empty();
      c.text(*f, cue ? n.cue : text, cue ? kCueGrey : n.fg.value_or(colText),
                   {4, 0, w - 8, h}, kDtVCenter | kDtSingleLine);
      return;
    }
    case NodeKind::textEdit: {
      c.fillRect({0, 0, w, h}, n.bg.value_or(colSurface));
      FontRef f = c.createFont({"Segoe UI", 9, false});
      c.text(*f, text, n.fg.value_or(colText), {6, 4, w - 12, h - 8}, kDtWordBreak);
      return;
    }
    default:
      return;
  }
}

// Accepts either "button:" with a widget name or one of the short names above; anything else gives
// null.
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
  // The prefix and the node's kind must agree: "button:serverList" finds a node, but it is not a
  // button, so the answer is null.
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
  // The product is widened before multiplying so that two large sides cannot overflow int.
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

// The launcher's window built on the headless toolkit, installed as the view while it lives
// (the editors get their texts as at start) and the earlier view put back after.
class Preview {
 public:
  // The current view is remembered before create() installs the new window in its place. A failed
  // create() leaves the rest of the setup undone, so callers test error() before using the window.
  Preview(int dpi, const RenderOptions& opt) : tk_(dpi), was_(view()) {
    MainWindowHooks hooks;
    hooks.banner = bannerPicture();
    // A fixed notch keeps the picture independent of the system's wheel setting.
    hooks.wheelLines = [] { return 3u; };
    hooks.keepHooks = true;
    // The answer is copied into the hook because the hook runs on a background task and should not
    // hold a reference to the options.
    const CardAnswer answer = opt.cardAnswer;
    hooks.askServer = [answer](const std::string&) { return answer; };
    win_ = std::make_unique<MainWindow>(tk_, std::move(hooks));
    err_ = win_->create();
    if (err_.failed()) return;
    win_->bindButtons();
    win_->fillEditors();
    buildNews();
    skinShowDesc(selMod);
    if (opt.page != 0) win_->setPage(opt.page);
  }
  ~Preview() {
    // The earlier view returns first, so the shared pointer does not name a window that is already
    // destroyed.
    setView(was_);
    win_.reset();
  }
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  const Error& error() const { return err_; }
  tk::HeadlessToolkit& tk() { return tk_; }
  MainWindow& win() { return *win_; }

  // The widget's rectangle in the window (units).
  Rect absolute(tk::WidgetId id) { return win_->windowRect(id); }
  // Shown: the widget and every panel around it.
  bool showing(tk::WidgetId id) {
    // Climbs from the widget to the window's own children, whose parent is 0; one hidden panel on
    // the way hides the widget.
    for (const tk::WidgetSpec* s = tk_.spec(id); s; s = s->parent ? tk_.spec(s->parent) : nullptr) {
      if (!tk_.visible(s->id)) return false;
    }
    return true;
  }
  // The cursor as the widget hears it: a move inside it (units relative to the window).
  void hover(tk::WidgetId id, Point at) {
    Rect r = absolute(id);
    // The right and bottom edges are outside: for a widget at x 10 and 100 wide, 109 is heard as
    // 99 and 110 is dropped.
    if (at.x < r.x || at.y < r.y || at.x >= r.x + r.w || at.y >= r.y + r.h) return;
    tk::Event e;
    e.type = tk::Event::Type::move;
    e.x = at.x - r.x;
    e.y = at.y - r.y;
    tk_.inject(id, e);
  }
  // Opens the card on `row` and waits for its answer to be shown.
  Error openCard(int row) {
    win_->openCard(row);
    // The window reports the row the card is open for, so a different number means the request was
    // not taken.
    if (win_->cardRow() != row) return Error::of("в списке серверов нет строки " + std::to_string(row));
    // The answer is produced on a background task; the UI queue is drained only after the tasks
    // are idle, so that what they posted is already there.
    if (!waitTasksIdle(std::chrono::seconds(10))) return Error::of("карточка не дождалась ответа");
    tk_.drain();
    return {};
  }
  // Draws one widget at its size onto c: painted ones by the window, native leaves as the
  // system draws them.
  void paint(const Node& n, tk::WidgetId id, Canvas& c) {
    const Rect r = tk_.rect(id);
    if (n.kind == NodeKind::painted || n.kind == NodeKind::button) {
      (void)tk_.paint(id, c);
    } else {
      // A label's text is fixed in the tree, while an editor's is read from the toolkit, where
      // filling the window put it.
      paintLeaf(c, n, n.kind == NodeKind::label ? n.text : tk_.text(id), r.w, r.h);
    }
  }

 private:
  tk::HeadlessToolkit tk_;
  View* was_;
  std::unique_ptr<MainWindow> win_;
  Error err_;
};

// Parents come before their children and siblings keep tree order, so later nodes are blended over
// earlier ones.
void preorder(const Node& n, std::vector<const Node*>& out) {
  out.push_back(&n);
  for (const Node& c : n.children) preorder(c, out);
}

}  // namespace

// "window" and "card" have no single widget behind them and give nullopt here, though renderTarget
// accepts both.
std::optional<std::string> targetWidget(const std::string& target) {
  const Node* n = nodeFor(target);
  if (!n) return std::nullopt;
  return n->name;
}

Result<Rendered> renderTarget(const RenderOptions& opt) {
  // Written as a negation so that NaN is refused as well.
  if (!(opt.scale > 0) || opt.scale > 8) return Error::of("масштаб должен быть от 0 до 8");
  // A scale of 1.25 gives 120 dpi, at which 1000 units become 1250 pixels.
  const int dpi = static_cast<int>(std::lround(96 * opt.scale));
  if (opt.page < 0 || opt.page > 4) return Error::of("страница должна быть от 0 до 4");
  if (opt.target == "window") {
    int w = opt.w > 0 ? opt.w : kWindowW, h = opt.h > 0 ? opt.h : kWindowH;
    // A size below the window's own is raised to it, so a request can only enlarge the window.
    w = std::max(w, kWindowW);
    h = std::max(h, kWindowH);
    if (opt.select) {
      // Indexed by page number: pages 0 to 2 hold one list each, and a selection on pages 3 and 4
      // is ignored.
      static const char* lists[] = {"serverList", "modList", "friendList"};
      if (opt.page < 3) applySelect(lists[opt.page], *opt.select);
    }
    if (Error e = checkDeviceSize(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96)); e.failed()) return e;
    Preview pv(dpi, opt);
    if (pv.error().failed()) return pv.error();
    pv.tk().resize(w, h);
    std::vector<const Node*> nodes;
    preorder(windowTree(), nodes);
    for (const Node* n : nodes) {
      if (isList(n->name)) pv.win().setScroll(n->name, opt.scroll);
    }
    if (opt.cursor) {
      // Every visible painted widget and button is offered the cursor; hover() drops it for those
      // it is not over.
      for (const Node* n : nodes) {
        const int id = widgetId(n->name);
        if (id && pv.showing(id) && (n->kind == NodeKind::painted || n->kind == NodeKind::button)) {
          pv.hover(id, *opt.cursor);
        }
      }
    }
    HeadlessCanvas win(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96), dpi);
    // Window, panel and page nodes are skipped below, so this fill is the only background between
    // widgets.
    fillRect(win.target(), 0, 0, win.target().width(), win.target().height(), unpack(colBg));
    for (const Node* n : nodes) {
      if (n->kind == NodeKind::window || n->kind == NodeKind::panel || n->kind == NodeKind::page) {
        continue;
      }
      const int id = widgetId(n->name);
      if (!id || !pv.showing(id)) continue;
      const Rect r = pv.absolute(id);
      // Each widget gets a canvas of its own size with its origin at 0, 0, which also keeps its
      // drawing within its bounds.
      HeadlessCanvas c(mulDiv(r.w, dpi, 96), mulDiv(r.h, dpi, 96), dpi);
      pv.paint(*n, id, c);
      blendOver(win.target(), c.target(), mulDiv(r.x, dpi, 96), mulDiv(r.y, dpi, 96));
    }
    // Drawn after all the widgets so that it lies on top; on other pages the request is ignored.
    if (opt.card && opt.page == 0) {
      if (Error e = pv.openCard(*opt.card); e.failed()) return e;
      const Rect r = pv.tk().popupRect();
      HeadlessCanvas c(mulDiv(r.w, dpi, 96), mulDiv(r.h, dpi, 96), dpi);
      (void)pv.tk().paintPopup(c);
      blendOver(win.target(), c.target(), mulDiv(r.x, dpi, 96), mulDiv(r.y, dpi, 96));
    }
    // The list of canvas calls stays empty for a whole window; the card and single widgets return
    // theirs.
    return Rendered{win.target(), {}};
  }
  if (opt.target == "card") {
    Preview pv(dpi, opt);
    if (pv.error().failed()) return pv.error();
    if (Error e = pv.openCard(opt.card.value_or(selServer)); e.failed()) return e;
    const Rect r = pv.tk().popupRect();
    // The card's size is known only once it is open, so the limit is checked here and not before
    // the preview.
    if (Error e = checkDeviceSize(mulDiv(r.w, dpi, 96), mulDiv(r.h, dpi, 96)); e.failed()) return e;
    HeadlessCanvas c(mulDiv(r.w, dpi, 96), mulDiv(r.h, dpi, 96), dpi);
    if (Error e = pv.tk().paintPopup(c); e.failed()) return e;
    return Rendered{c.target(), c.calls()};
  }
  const Node* n = nodeFor(opt.target);
  if (!n) return Error::of("неизвестная цель: " + opt.target);
  int page = pageOf(windowTree(), n->name);
  int w = opt.w, h = opt.h;
  // One missing side discards both: 300 by 0 takes width and height from the layout at the default
  // window size.
  if (w <= 0 || h <= 0) {
    auto placed = layoutWindow(kWindowW, kWindowH, page >= 0 ? page : opt.page);
    ui::Rect r = ui::find(placed, n->name);
    w = r.w;
    h = r.h;
  }
  // Must precede the preview, whose constructor passes the selected mod to skinShowDesc.
  if (opt.select) applySelect(n->name, *opt.select);
  if (Error e = checkDeviceSize(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96)); e.failed()) return e;
  RenderOptions shown = opt;
  // A widget that lives on a page is shown on that page whatever page was asked for.
  shown.page = page >= 0 ? page : opt.page;
  Preview pv(dpi, shown);
  if (pv.error().failed()) return pv.error();
  const int id = widgetId(n->name);
  // The widget alone at the size asked for, its top left corner at the window's.
  pv.tk().place(id, {0, 0, w, h});
  if (isList(n->name)) pv.win().setScroll(n->name, opt.scroll);
  // The install button's look follows the installs' state: a disabled one is asked of it there.
  struct InstallState {
    bool was = installBtnDisabled.load();
    // The flag is shared by the whole program, so the destructor puts it back on any way out.
    ~InstallState() { installBtnDisabled = was; }
  } installState;
  if (opt.disabled && n->name == "installBtn") installBtnDisabled = true;
  if (n->kind == NodeKind::button) {
    obtn* b = pv.win().button(n->name);
    if (b && opt.disabled) b->disabled = true;
    if (b && opt.pressed) b->pressed = true;
  }
  if (opt.cursor) {
    tk::Event e;
    e.type = tk::Event::Type::move;
    // The cursor counts from the widget's own corner here and is passed on without a bounds test,
    // unlike in the window picture.
    e.x = opt.cursor->x;
    e.y = opt.cursor->y;
    pv.tk().inject(id, e);
  }
  HeadlessCanvas c(mulDiv(w, dpi, 96), mulDiv(h, dpi, 96), dpi);
  pv.paint(*n, id, c);
  return Rendered{c.target(), c.calls()};
}

}  // namespace zentar
