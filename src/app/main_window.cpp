#include "app/main_window.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "app/commands.h"
#include "app/game_commands.h"
#include "app/install_commands.h"
#include "app/self_update_command.h"
#include "app/values/selection.h"
#include "app/values/state.h"
#include "app/values/status.h"
#include "config/config.h"
#include "config/friends.h"
#include "monitor/refresh.h"
#include "platform/sys.h"
#include "ui/bars.h"
#include "ui/friends_list.h"
#include "ui/mods.h"
#include "ui/nav.h"
#include "ui/palette.h"
#include "ui/servers.h"

namespace zentar {

namespace {

using tk::WidgetId;

// The command behind each button, in the order the buttons are bound.
struct ButtonCommand {
  const char* name;
  void (*command)();
};
constexpr std::array<ButtonCommand, 12> kCommands{{
    {"connectBtn", connectCommand},
    {"refreshBtn", refreshCommand},
    {"installBtn", installCommand},
    {"updateClientBtn", updateClientCommand},
    {"updateLauncherBtn", selfUpdateCommand},
    {"addFriendBtn", addFriendCommand},
    {"whoOnlineBtn", checkFriendsCommand},
    {"removeFriendBtn", removeFriendCommand},
    {"browseBtn", browseCommand},
    {"findBtn", findCommand},
    {"saveProfileBtn", saveProfileCommand},
    {"registerBtn", registerCommand},
}};

const char* widgetName(Widget w) {
  switch (w) {
    case Widget::bannerView:
      return "bannerView";
    case Widget::serverList:
      return "serverList";
    case Widget::modList:
      return "modList";
    case Widget::modDesc:
      return "modDesc";
    case Widget::progressBar:
      return "progressBar";
    case Widget::bottomBar:
      return "bottomBar";
    case Widget::friendEdit:
      return "friendEdit";
    case Widget::friendList:
      return "friendList";
    case Widget::newsView:
      return "newsView";
    case Widget::folderEdit:
      return "folderEdit";
    case Widget::nickEdit:
      return "nickEdit";
    case Widget::paramsEdit:
      return "paramsEdit";
  }
  return "";
}

tk::Kind kindOf(NodeKind k) {
  switch (k) {
    case NodeKind::painted:
    case NodeKind::button:
      return tk::Kind::painted;
    case NodeKind::label:
      return tk::Kind::label;
    case NodeKind::lineEdit:
      return tk::Kind::lineEdit;
    case NodeKind::textEdit:
      return tk::Kind::textEdit;
    default:
      return tk::Kind::panel;
  }
}

// The focus ring's width, units: thin enough to leave the widget's look alone.
constexpr int kRing = 2;

void drawRing(Canvas& c, int w, int h) {
  (void)c.fillRect({0, 0, w, kRing}, colAccent);
  (void)c.fillRect({0, h - kRing, w, kRing}, colAccent);
  (void)c.fillRect({0, 0, kRing, h}, colAccent);
  (void)c.fillRect({w - kRing, 0, kRing, h}, colAccent);
}

std::string listLines(const std::vector<std::string>& rows, int selected) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += '\n';
    if (static_cast<int>(i) == selected) out += "> ";
    out += rows[i];
  }
  return out;
}

}  // namespace

const std::array<const char*, 12>& MainWindow::buttonNames() {
  static const std::array<const char*, 12> names = [] {
    std::array<const char*, 12> n{};
    for (std::size_t i = 0; i < kCommands.size(); ++i) n[i] = kCommands[i].name;
    return n;
  }();
  return names;
}

MainWindow::MainWindow(tk::Toolkit& tk, MainWindowHooks hooks) : tk_(tk), hooks_(std::move(hooks)) {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    const Node* n = findNode(windowTree(), kCommands[i].name);
    buttons_[i].name = kCommands[i].name;
    buttons_[i].text = n ? n->text : std::string();
    buttons_[i].primary = n && n->primary;
  }
  lists_["serverList"] = {kServerPitch,
                          [] {
                            const Json* s = jsonArray(cfg(), "servers");
                            return s ? static_cast<int>(s->size()) : 0;
                          },
                          [](int y, int scroll) { serverClick(y, scroll); },
                          []() -> int& { return selServer; }};
  lists_["modList"] = {kModPitch, [] { return static_cast<int>(modRows.size()); },
                       [](int y, int scroll) { modClick(y, scroll); },
                       []() -> int& { return selMod; }};
  lists_["friendList"] = {kFriendPitch, [] { return static_cast<int>(friendRows.size()); },
                          [](int y, int scroll) { friendClick(y, scroll); },
                          []() -> int& { return selFriend; }};
  collect(windowTree(), "", -1);
}

MainWindow::~MainWindow() {
  if (view() == this) setView(nullptr);
  if (created_) {
    folderDialog() = {};
    installHooks().repaintInstallBtn = {};
  }
}

void MainWindow::collect(const Node& n, const std::string& parent, int page) {
  if (n.kind == NodeKind::page) page = n.page;
  if (n.kind != NodeKind::window) {
    Item it;
    it.node = &n;
    it.parent = parent;
    it.page = page;
    it.btn = button(n.name);
    it.hover = it.btn ? 0 : -1;
    if (auto l = lists_.find(n.name); l != lists_.end()) it.list = &l->second;
    items_[n.name] = it;
    byId_[widgetId(n.name)] = n.name;
  }
  for (const Node& c : n.children) collect(c, n.name, page);
}

obtn* MainWindow::button(const std::string& name) {
  for (obtn& b : buttons_) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

tk::WindowSpec MainWindow::buildSpec() {
  const Node& root = windowTree();
  tk::WindowSpec spec;
  spec.title = root.text;
  spec.bg = root.bg.value_or(colBg);
  spec.w = kWindowW;
  spec.h = kWindowH;
  spec.minW = root.limits.minW;
  spec.minH = root.limits.minH;
  // Pre-order keeps every parent before its children, as the toolkit needs them.
  for (const std::string& name : widgetNames()) {
    auto found = items_.find(name);
    if (found == items_.end()) continue;
    const Item& it = found->second;
    const Node& n = *it.node;
    tk::WidgetSpec w;
    w.id = widgetId(name);
    w.parent = it.parent == root.name ? 0 : widgetId(it.parent);
    w.kind = kindOf(n.kind);
    w.name = name;
    w.cue = n.cue;
    w.font = n.font;
    w.fg = n.fg;
    w.bg = n.bg;
    w.visible = n.kind != NodeKind::page || n.page == page_;
    if (n.kind == NodeKind::label || n.kind == NodeKind::button) w.text = n.text;
    if (w.kind == tk::Kind::painted) {
      w.focusable = it.btn || it.list;
      w.cursor = name == "navBar" || name == "modList" || name == "friendList" ? tk::Cursor::hand
                                                                               : tk::Cursor::arrow;
      w.paint = [this, name](Canvas& c, const tk::PaintRequest& r) { paint(name, c, r); };
      w.input = [this, name](const tk::Event& e) { input(name, e); };
    }
    spec.widgets.push_back(std::move(w));
  }
  spec.layout = [this](int w, int h) { layout(w, h); };
  spec.key = [this](const tk::Event& e) { return key(e); };
  spec.panic = hooks_.panic;
  return spec;
}

Error MainWindow::create() {
  if (Error err = tk_.create(buildSpec())) return err;
  created_ = true;
  folderDialog() = [this](const std::string& title) -> std::optional<std::string> {
    if (!hooks_.chooseFolder) return std::nullopt;
    return hooks_.chooseFolder(tk_.native(), title);
  };
  installHooks().repaintInstallBtn = [this] { repaintId(widgetId("installBtn")); };
  setView(this);
  refreshNames();
  return {};
}

void MainWindow::bindButtons() {
  for (obtn& b : buttons_) {
    WidgetId id = widgetId(b.name);
    b.cv = [this, id] { repaintId(id); };
  }
  for (std::size_t i = 0; i < kCommands.size(); ++i) buttons_[i].onClick = kCommands[i].command;
}

void MainWindow::fillEditors() {
  State s = stateCopy();
  tk_.setText(widgetId("folderEdit"), s.CsPath);
  tk_.setText(widgetId("nickEdit"), s.Nick);
  tk_.setText(widgetId("paramsEdit"), s.Params);
}

void MainWindow::layout(int w, int h) {
  std::vector<ui::Placed> placed = layoutWindow(w, h, page_);
  std::map<std::string, ui::Rect> at;
  for (const ui::Placed& p : placed) at[p.name] = p.rect;
  for (const ui::Placed& p : placed) {
    auto it = items_.find(p.name);
    if (it == items_.end()) continue;
    // The tree's rectangles are the window's; a widget inside a panel is placed in the panel's.
    ui::Rect origin;
    if (auto parent = at.find(it->second.parent);
        parent != at.end() && it->second.parent != windowTree().name) {
      origin = parent->second;
    }
    tk_.place(widgetId(p.name), {p.rect.x - origin.x, p.rect.y - origin.y, p.rect.w, p.rect.h});
  }
}

void MainWindow::setPage(int index) {
  if (index < 0 || index > 4) return;
  page_ = index;
  for (int i = 0; i < 5; ++i) tk_.setVisible(widgetId("page" + std::to_string(i)), i == index);
  layout(tk_.clientW(), tk_.clientH());
  // A hidden page hears nothing of the mouse: its hover must not come back with it.
  for (auto& [name, it] : items_) {
    if (it.page >= 0 && it.page != index) {
      it.cursor.reset();
      it.hover = it.btn ? 0 : -1;
    }
  }
  // Focus left on a page that is gone would take keys the player cannot see.
  WidgetId f = tk_.focused();
  if (auto it = byId_.find(f);
      it != byId_.end() && items_[it->second].page >= 0 && items_[it->second].page != index) {
    tk_.focus(0);
    repaintId(f);
  }
  repaintId(widgetId("navBar"));
  namesChanged();
}

int MainWindow::listScroll(const std::string& name) {
  Item& it = items_[name];
  if (!it.list) return 0;
  int viewH = tk_.rect(widgetId(name)).h;
  it.list->scroll = clampScroll(it.list->scroll, it.list->pitch * it.list->rows(), viewH);
  return it.list->scroll;
}

// Units a wheel turn of `delta` (120 a notch, positive away from the user) moves list l: the
// system's lines per notch, a line being one row, or a page of whole rows when the setting says
// so. A fine wheel's parts of a notch add up until they make a whole unit; turning the other
// way starts afresh.
int MainWindow::wheelMove(List& l, int delta, int viewH) {
  const unsigned lines = hooks_.wheelLines ? hooks_.wheelLines() : wheelScrollLines();
  long long perNotch = 0;
  if (lines == kWheelPageScroll) {
    perNotch = static_cast<long long>(std::max(1, viewH / l.pitch)) * l.pitch;
  } else {
    perNotch = std::min<long long>(lines, 10000) * l.pitch;  // far past any list's length
  }
  if ((l.wheelRest < 0) != (delta < 0)) l.wheelRest = 0;
  const long long total = static_cast<long long>(delta) * perNotch + l.wheelRest;
  l.wheelRest = static_cast<int>(total % 120);
  return static_cast<int>(total / 120);
}

int MainWindow::scroll(const std::string& name) const {
  auto it = lists_.find(name);
  return it == lists_.end() ? 0 : it->second.scroll;
}

void MainWindow::paint(const std::string& name, Canvas& c, const tk::PaintRequest& r) {
  Item& it = items_[name];
  PaintCtx ctx;
  ctx.w = r.w;
  ctx.h = r.h;
  ctx.update = r.update;
  ctx.cursor = it.cursor;
  if (it.list) ctx.scroll = listScroll(name);
  if (it.btn) {
    if (name == "installBtn") it.btn->disabled = installBtnDisabled.load();
    paintButton(c, *it.btn, ctx);
  } else if (name == "bannerView") {
    bannerPaint(c, ctx, hooks_.banner, bannerCache_);
  } else if (name == "navBar") {
    navPaint(c, ctx, page_);
  } else if (name == "serverList") {
    serversPaint(c, ctx);
  } else if (name == "modList") {
    skinsPaint(c, ctx);
  } else if (name == "friendList") {
    friendsPaint(c, ctx);
  } else if (name == "progressBar") {
    progressPaint(c, ctx);
  } else if (name == "bottomBar") {
    bottomPaint(c, ctx);
  }
  if (keyboardCues_ && tk_.focused() == widgetId(name) && r.w > 2 * kRing && r.h > 2 * kRing) {
    drawRing(c, r.w, r.h);
  }
}

int MainWindow::hoverOf(const Item& it) {
  if (!it.cursor) return it.btn ? 0 : -1;
  const Point p = *it.cursor;
  Rect r = tk_.rect(widgetId(it.node->name));
  bool inside = p.x >= 0 && p.y >= 0 && p.x < r.w && p.y < r.h;
  if (it.btn) return inside ? 1 : 0;
  if (!inside) return -1;
  if (it.list) {
    int y = p.y + listScroll(it.node->name);
    int row = y / it.list->pitch;
    return row < it.list->rows() ? row : -1;
  }
  if (it.node->name == "navBar") {
    int t = r.w / 5;
    return t > 0 && p.x / t < 5 ? p.x / t : -1;
  }
  return -1;
}

void MainWindow::track(Item& it, std::optional<Point> cursor) {
  it.cursor = cursor;
  int now = hoverOf(it);
  if (now == it.hover) return;
  it.hover = now;
  repaintId(widgetId(it.node->name));
}

void MainWindow::input(const std::string& name, const tk::Event& e) {
  Item& it = items_[name];
  const Point at{e.x, e.y};
  switch (e.type) {
    case tk::Event::Type::move:
      track(it, at);
      return;
    case tk::Event::Type::leave:
      track(it, std::nullopt);
      return;
    case tk::Event::Type::wheel: {
      if (!it.list) return;
      int before = listScroll(name);
      it.list->scroll = before - wheelMove(*it.list, e.wheel, tk_.rect(widgetId(name)).h);
      if (listScroll(name) == before) return;
      it.hover = hoverOf(it);
      repaintId(widgetId(name));
      return;
    }
    case tk::Event::Type::press:
      if (keyboardCues_) {
        keyboardCues_ = false;
        if (WidgetId f = tk_.focused()) repaintId(f);
      }
      track(it, at);
      if (it.btn) {
        if (name == "installBtn") it.btn->disabled = installBtnDisabled.load();
        buttonDown(*it.btn);
      } else if (it.list) {
        it.list->click(e.y, listScroll(name));
        namesChanged();
      } else if (name == "navBar") {
        navClick(e.x, tk_.rect(widgetId(name)).w, page_, [this](int k) { setPage(k); });
      }
      return;
    case tk::Event::Type::release:
      track(it, at);
      if (it.btn) {
        Rect r = tk_.rect(widgetId(name));
        if (name == "installBtn") it.btn->disabled = installBtnDisabled.load();
        buttonUp(*it.btn, e.x, e.y, r.w, r.h);
      }
      return;
    case tk::Event::Type::key:
      return;
  }
}

std::vector<WidgetId> MainWindow::focusOrder() const {
  std::vector<WidgetId> order;
  for (const std::string& name : widgetNames()) {
    auto it = items_.find(name);
    if (it == items_.end() || it->second.page != page_) continue;
    NodeKind k = it->second.node->kind;
    if (k == NodeKind::button || k == NodeKind::lineEdit || k == NodeKind::textEdit ||
        it->second.list) {
      order.push_back(widgetId(name));
    }
  }
  return order;
}

void MainWindow::moveFocus(bool back) {
  std::vector<WidgetId> order = focusOrder();
  if (order.empty()) return;
  WidgetId was = tk_.focused();
  auto at = std::find(order.begin(), order.end(), was);
  std::size_t n = order.size(), next;
  if (at == order.end()) {
    next = back ? n - 1 : 0;
  } else {
    std::size_t i = static_cast<std::size_t>(at - order.begin());
    next = back ? (i + n - 1) % n : (i + 1) % n;
  }
  tk_.focus(order[next]);
  if (was) repaintId(was);
  repaintId(order[next]);
}

void MainWindow::moveSelection(const std::string& name, int delta) {
  Item& it = items_[name];
  List& l = *it.list;
  int n = l.rows();
  if (n == 0) return;
  int sel = std::clamp(l.selection() + delta, 0, n - 1);
  int viewH = tk_.rect(widgetId(name)).h;
  // Scroll the new row into view before selecting it, so the press lands on it.
  int top = sel * l.pitch;
  int s = listScroll(name);
  if (top < s) s = top;
  if (top + l.pitch > s + viewH) s = top + l.pitch - viewH;
  l.scroll = clampScroll(s, l.pitch * n, viewH);
  l.click(top - l.scroll, l.scroll);
  it.hover = hoverOf(it);
  repaintId(widgetId(name));
  namesChanged();
}

bool MainWindow::key(const tk::Event& e) {
  if (e.type != tk::Event::Type::key) return false;
  if (!keyboardCues_ && (e.key == tk::Key::tab || e.key == tk::Key::up || e.key == tk::Key::down)) {
    keyboardCues_ = true;
    if (WidgetId f = tk_.focused()) repaintId(f);
  }
  if (e.key == tk::Key::tab && !e.ctrl) {
    moveFocus(e.shift);
    return true;
  }
  if (e.ctrl && tk::digitOf(e.key) >= 1 && tk::digitOf(e.key) <= 5) {
    int k = tk::digitOf(e.key) - 1;
    if (k != page_) setPage(k);
    return true;
  }
  auto f = byId_.find(tk_.focused());
  if (f == byId_.end()) return false;
  // Enter in the friend's nickname editor adds the friend, as the button beside it does.
  if (f->second == "friendEdit" && e.key == tk::Key::enter && !e.ctrl) {
    if (obtn* add = button("addFriendBtn"); add && add->onClick) add->onClick();
    return true;
  }
  Item& it = items_[f->second];
  if (it.btn && (e.key == tk::Key::enter || e.key == tk::Key::space)) {
    Rect r = tk_.rect(f->first);
    if (f->second == "installBtn") it.btn->disabled = installBtnDisabled.load();
    buttonDown(*it.btn);
    buttonUp(*it.btn, 0, 0, r.w, r.h);
    return true;
  }
  if (it.list && (e.key == tk::Key::up || e.key == tk::Key::down)) {
    moveSelection(f->second, e.key == tk::Key::up ? -1 : 1);
    return true;
  }
  return false;
}

void MainWindow::repaintId(WidgetId id) { tk_.repaint(id); }

void MainWindow::post(std::function<void()> fn) { tk_.post(std::move(fn)); }

void MainWindow::repaint(Widget w) {
  tk_.repaint(widgetId(widgetName(w)));
  namesChanged();
}

std::string MainWindow::text(Widget w) { return tk_.text(widgetId(widgetName(w))); }

void MainWindow::setText(Widget w, const std::string& text) {
  tk_.setText(widgetId(widgetName(w)), text);
}

void MainWindow::namesChanged() {
  if (namesQueued_.exchange(true)) return;
  tk_.post([this] {
    namesQueued_ = false;
    refreshNames();
  });
}

std::string MainWindow::shownText(const std::string& name) {
  if (obtn* b = button(name)) return b->text;
  if (name == "navBar") {
    std::string out;
    for (int i = 0; i < 5; ++i) {
      if (i) out += '\n';
      std::string label = tabLabels[static_cast<std::size_t>(i)];
      out += i == page_ ? "[" + label + "]" : label;
    }
    return out;
  }
  if (name == "bottomBar") return currentStatus() + "\n" + versionText();
  if (name == "progressBar") {
    double p = currentProgress();
    if (std::isnan(p)) p = 0;
    return std::to_string(std::lround(std::clamp(p, 0.0, 1.0) * 100)) + " %";
  }
  if (name == "bannerView") {
    std::lock_guard lock(mu);
    return std::string(kBannerTitle) + "\n" + bannerStatus(cfg(), statuses);
  }
  if (name == "serverList") {
    std::vector<rowT> rows;
    {
      std::lock_guard lock(mu);
      rows = serverRows(cfg(), statuses);
    }
    std::vector<std::string> lines;
    for (const rowT& r : rows) {
      std::string line = r.name + " — " + r.line2;
      if (!r.ping.empty()) line += " — " + r.ping;
      lines.push_back(line);
    }
    return listLines(lines, selServer);
  }
  if (name == "modList") return listLines(modRows, selMod);
  if (name == "friendList") return listLines(friendRows, selFriend);
  return {};
}

void MainWindow::refreshNames() {
  for (const auto& [name, it] : items_) {
    if (it.node->kind != NodeKind::painted) continue;
    std::string now = shownText(name);
    auto& last = names_[name];
    if (now == last) continue;
    last = now;
    tk_.setText(widgetId(name), now);
  }
}

}  // namespace zentar
