#include "app/main_window.h"

#include <algorithm>

#include "app/commands.h"
#include "app/game_commands.h"
#include "app/install_commands.h"
#include "app/list_actions.h"
#include "app/self_update_command.h"
#include "app/snapshot.h"
#include "config/config.h"
#include "config/friends.h"
#include "install/folder_txn.h"
#include "install/game_write.h"
#include "monitor/refresh.h"
#include "platform/question.h"
#include "platform/sys.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/server_card.h"
#include "ui/servers.h"
#include "values/selection.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/trace.h"
#include "values/view.h"

namespace zentar {

namespace {

using tk::WidgetId;

// The command behind each button, in the order the buttons are bound; the install button's
// disabled look follows the installs.
struct ButtonCommand {
  const char* name;
  void (*command)();
  bool followsInstall = false;
};
constexpr std::array<ButtonCommand, 12> kCommands{{
    {"connectBtn", connectCommand},
    {"refreshBtn", refreshCommand},
    {"installBtn", installCommand, true},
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

// The tree's node of each editor that code outside the window reads or sets.
const char* editorName(Editor e) {
  switch (e) {
    case Editor::folder:
      return "folderEdit";
    case Editor::nick:
      return "nickEdit";
    case Editor::params:
      return "paramsEdit";
    case Editor::friendNick:
      return "friendEdit";
    case Editor::packDesc:
      return "modDesc";
    case Editor::news:
      return "newsView";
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

void drawRing(Canvas& c, int w, int h, ColorRef col) {
  c.fillRect({0, 0, w, kRing}, col);
  c.fillRect({0, h - kRing, w, kRing}, col);
  c.fillRect({0, 0, kRing, h}, col);
  c.fillRect({w - kRing, 0, kRing, h}, col);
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
  items_.resize(widgetNames().size());
  collect(windowTree(), 0, -1);
  for (Editor e : {Editor::folder, Editor::nick, Editor::params, Editor::friendNick,
                   Editor::packDesc, Editor::news}) {
    editorIds_[static_cast<std::size_t>(e)] = widgetId(editorName(e));
  }
  serverList_ = widgetId("serverList");
  CardHost host{tk_};
  host.window = this;
  host.listRect = [this] { return windowRect(serverList_); };
  host.listScroll = [this] { return scroll("serverList"); };
  host.listHover = [this] {
    const Item* list = item(serverList_);
    return list ? list->hover : -1;
  };
  host.listShown = [this] {
    const Item* list = item(serverList_);
    return list && list->page == page_;
  };
  host.wheelUnits = [this](int delta, int pitch, int viewH, int& rest) {
    return wheelUnits(delta, pitch, viewH, rest);
  };
  host.askServer = hooks_.askServer;
  host.painted = [this](const Error& err) { notePaintError("card", err); };
  card_ = std::make_unique<CardController>(std::move(host));
  for (int i = 0; i < kPages; ++i)
    pageIds_[static_cast<std::size_t>(i)] = widgetId("page" + std::to_string(i));
}

MainWindow::~MainWindow() {
  if (created_) closeCard();
  if (view() == this) setView(nullptr);
  if (created_ && !hooks_.keepHooks) {
    folderDialog() = {};
    connectDialogs() = {};
  }
}

void MainWindow::collect(const Node& n, WidgetId parent, int page) {
  if (n.kind == NodeKind::page) page = n.page;
  const WidgetId id = widgetId(n.name);
  if (n.kind != NodeKind::window) {
    Item& it = items_[static_cast<std::size_t>(id - kFirstWidgetId)];
    it.node = &n;
    it.id = id;
    it.parent = parent;
    it.page = page;
    it.btn = button(n.name);
    if (it.btn) {
      it.comp = makeButton(*it.btn, followsInstall(n.name));
      it.hover = 0;
    } else if (n.kind == NodeKind::painted && n.make) {
      it.comp = n.make(ComponentEnv{hooks_.banner, versionText(), listActions(n.name, lists())});
    }
    it.list = it.comp && it.comp->pitch() > 0;
  }
  for (const Node& c : n.children) collect(c, n.kind == NodeKind::window ? 0 : id, page);
}

bool MainWindow::followsInstall(const std::string& name) {
  for (const ButtonCommand& c : kCommands) {
    if (name == c.name) return c.followsInstall;
  }
  return false;
}

ListWindow MainWindow::lists() {
  ListWindow w;
  w.connect = [this](int row) { connectRow(row); };
  w.openCard = [this](int row) { openCard(row); };
  w.closeCard = [this] {
    if (card_->row() < 0) return false;
    closeCard();
    return true;
  };
  w.cardRow = [this] { return card_->row(); };
  w.cardHover = [this](int row) { card_->hover(row); };
  w.serversPainted = [this](Canvas& c, const Shown& s, int w) { card_->noteNames(c, s, w); };
  w.copy = [this](const std::string& text) { return tk_.setClipboard(text); };
  return w;
}

MainWindow::Item* MainWindow::item(WidgetId id) {
  const long i = static_cast<long>(id) - kFirstWidgetId;
  if (i < 0 || i >= static_cast<long>(items_.size())) return nullptr;
  Item& it = items_[static_cast<std::size_t>(i)];
  return it.node ? &it : nullptr;
}

MainWindow::Item* MainWindow::item(const std::string& name) { return item(widgetId(name)); }

WidgetId MainWindow::idOf(Editor e) const { return editorIds_[static_cast<std::size_t>(e)]; }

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
  // Identifier order is the tree's pre-order, which keeps every parent before its children, as
  // the toolkit needs them.
  for (Item& it : items_) {
    if (!it.node) continue;
    const Node& n = *it.node;
    tk::WidgetSpec w;
    w.id = it.id;
    w.parent = it.parent;
    w.kind = kindOf(n.kind);
    w.name = n.name;
    w.cue = n.cue;
    w.font = n.font;
    w.fg = n.fg;
    w.bg = n.bg;
    w.visible = n.kind != NodeKind::page || n.page == page_;
    if (n.kind == NodeKind::label || n.kind == NodeKind::button) w.text = n.text;
    if (w.kind == tk::Kind::painted && it.comp) {
      w.focusable = it.comp->focusable();
      w.cursor = it.comp->cursor();
      Item* p = &it;
      w.paint = [this, p](Canvas& c, const tk::PaintRequest& r) { paint(*p, c, r); };
      w.input = [this, p](const tk::Event& e) { input(*p, e); };
    }
    spec.widgets.push_back(std::move(w));
  }
  spec.layout = [this](int w, int h) { layout(w, h); };
  spec.key = [this](const tk::Event& e) { return key(e); };
  spec.panic = hooks_.panic;
  spec.closing = [this] { return mayClose(); };
  return spec;
}

// Closing while a pack install or a client update holds the game folder asks first: "yes"
// stops it and waits while it puts the folder back as it was, then the window closes; "no"
// lets it run on. (The launcher's own swap holds the folder as it ends: nothing to ask.)
bool MainWindow::mayClose() {
  const auto writer = gameWriter();
  if (!writer || *writer == GameWriter::swap) return true;
  const tk::Reply r = hooks_.askClose
                          ? hooks_.askClose(kStopInstallQuestion)
                          : tk::askQuestion(tk_.native(), kStopInstallQuestion, windowTree().text);
  if (r != tk::Reply::yes) return false;
  install::stopFolderWrites();
  return true;
}

Error MainWindow::create() {
  for (const Item& it : items_) {
    if (it.node && it.node->kind == NodeKind::painted && !it.comp) {
      return Error::of("виджет " + it.node->name + ": у узла нет рисовальщика");
    }
  }
  if (Error err = tk_.create(buildSpec()); err.failed()) return err;
  created_ = true;
  setView(this);
  refreshNames();
  if (hooks_.keepHooks) return {};
  folderDialog() = [this](const std::string& title) -> std::optional<std::string> {
    if (!hooks_.chooseFolder) return std::nullopt;
    return hooks_.chooseFolder(tk_.native(), title);
  };
  connectDialogs().password = [this](const std::string& title, const std::string& prompt) {
    return tk_.askPassword(title, prompt);
  };
  connectDialogs().question = [this](const std::string& question) {
    // A window with no native one behind it (the headless toolkit) has no screen to ask on:
    // the answer is no, as the portable question box gives.
    if (!tk_.native()) return tk::Reply::no;
    return tk::askQuestion(tk_.native(), question, windowTree().text);
  };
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
  tk_.setText(idOf(Editor::folder), s.CsPath);
  tk_.setText(idOf(Editor::nick), s.Nick);
  tk_.setText(idOf(Editor::params), s.Params);
}

void MainWindow::layout(int w, int h) {
  std::vector<ui::Placed> placed = layoutWindow(w, h, page_);
  // The layout lists a page's nodes in the same order every time: their items are looked up by
  // name once per page, then taken by position.
  std::vector<Item*>& order = placedOrder_[page_];
  if (order.size() != placed.size()) {
    order.clear();
    for (const ui::Placed& p : placed) order.push_back(item(p.name));
  }
  std::vector<ui::Rect> at(items_.size());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (order[i]) at[static_cast<std::size_t>(order[i]->id - kFirstWidgetId)] = placed[i].rect;
  }
  for (std::size_t i = 0; i < placed.size(); ++i) {
    Item* it = order[i];
    if (!it) continue;
    const ui::Rect& r = placed[i].rect;
    // The tree's rectangles are the window's; a widget inside a panel is placed in the panel's.
    ui::Rect origin;
    if (it->parent) origin = at[static_cast<std::size_t>(it->parent - kFirstWidgetId)];
    tk_.place(it->id, {r.x - origin.x, r.y - origin.y, r.w, r.h});
  }
}

void MainWindow::setPage(int index) {
  if (index < 0 || index >= kPages) return;
  page_ = index;
  closeCard();
  for (int i = 0; i < kPages; ++i) {
    tk_.setVisible(pageIds_[static_cast<std::size_t>(i)], i == index);
  }
  layout(tk_.clientW(), tk_.clientH());
  // A hidden page hears nothing of the mouse: its hover must not come back with it.
  for (Item& it : items_) {
    if (it.node && it.page >= 0 && it.page != index) {
      it.cursor.reset();
      it.hover = it.btn ? 0 : -1;
    }
  }
  // Focus left on a page that is gone would take keys the player cannot see.
  WidgetId f = tk_.focused();
  if (Item* it = item(f); it && it->page >= 0 && it->page != index) {
    tk_.focus(0);
    repaintId(f);
  }
  changed(part::page);
}

Shown MainWindow::shownFor(const Item& it, unsigned parts) {
  Shown s = takeShown(it.comp ? it.comp->needs() & parts : 0);
  s.page = page_;
  s.installDisabled = installBtnDisabled.load();
  return s;
}

int MainWindow::listScroll(Item& it, const Shown& s) {
  if (!it.list) return 0;
  int viewH = tk_.rect(it.id).h;
  it.scroll = clampScroll(it.scroll, it.comp->pitch() * it.comp->rows(s), viewH);
  return it.scroll;
}

int MainWindow::wheelMove(Item& it, int delta, int viewH) {
  return wheelUnits(delta, it.comp->pitch(), viewH, it.wheelRest);
}

// Units a wheel turn of `delta` (120 a notch, positive away from the user) moves a list: the
// system's lines per notch, a line being one row, or a page of whole rows when the setting says
// so. A fine wheel's parts of a notch add up until they make a whole unit; turning the other
// way starts afresh.
int MainWindow::wheelUnits(int delta, int pitch, int viewH, int& rest) {
  const unsigned lines = hooks_.wheelLines ? hooks_.wheelLines() : wheelScrollLines();
  long long perNotch = 0;
  if (lines == kWheelPageScroll) {
    perNotch = static_cast<long long>(std::max(1, viewH / pitch)) * pitch;
  } else {
    perNotch = std::min<long long>(lines, 10000) * pitch;  // far past any list's length
  }
  if ((rest < 0) != (delta < 0)) rest = 0;
  const long long total = static_cast<long long>(delta) * perNotch + rest;
  rest = static_cast<int>(total % 120);
  return static_cast<int>(total / 120);
}

int MainWindow::scroll(const std::string& name) const {
  const long i = static_cast<long>(widgetId(name)) - kFirstWidgetId;
  if (i < 0 || i >= static_cast<long>(items_.size())) return 0;
  return items_[static_cast<std::size_t>(i)].scroll;
}

void MainWindow::setScroll(const std::string& name, int units) {
  if (Item* it = item(name); it && it->list) it->scroll = units;
}

PaintCtx MainWindow::ctxFor(Item& it, int w, int h, const Shown& s) {
  PaintCtx ctx;
  ctx.w = w;
  ctx.h = h;
  ctx.update = {0, 0, w, h};
  ctx.cursor = it.cursor;
  ctx.scroll = listScroll(it, s);
  return ctx;
}

void MainWindow::paint(Item& it, Canvas& c, const tk::PaintRequest& r) {
  const Shown s = shownFor(it, part::all);
  PaintCtx ctx = ctxFor(it, r.w, r.h, s);
  ctx.update = r.update;
  it.comp->paint(c, ctx, s);
  if (const ListActions* a = it.comp->listActions(); a && a->painted) a->painted(c, s, r.w);
  if (keyboardCues_ && tk_.focused() == it.id && r.w > 2 * kRing && r.h > 2 * kRing) {
    // On an orange button an orange ring would not show: the light text colour there.
    drawRing(c, r.w, r.h, it.btn && it.btn->primary ? colText : colAccent);
  }
  notePaintError(it.node->name, c.takeError());
}

void MainWindow::notePaintError(const std::string& widget, const Error& err) {
  // A failing drawing call fails at every paint: the log the player sends hears of each failure
  // once, not at every repaint.
  if (!err.failed() || err.text() == lastPaintError_) return;
  lastPaintError_ = err.text();
  traceLine("Рисование «" + widget + "» не удалось: " + err.text());
}

int MainWindow::hoverOf(Item& it) {
  if (!it.cursor) return it.btn ? 0 : -1;
  const Point p = *it.cursor;
  Rect r = tk_.rect(it.id);
  bool inside = p.x >= 0 && p.y >= 0 && p.x < r.w && p.y < r.h;
  if (it.btn) return inside ? 1 : 0;
  if (!inside) return -1;
  const Shown s = shownFor(it, part::all);
  return it.comp->hit(ctxFor(it, r.w, r.h, s), s);
}

void MainWindow::track(Item& it, std::optional<Point> cursor) {
  it.cursor = cursor;
  int now = hoverOf(it);
  if (now == it.hover) return;
  it.hover = now;
  if (const ListActions* a = it.list ? it.comp->listActions() : nullptr; a && a->hover) {
    a->hover(now);
  }
  repaintId(it.id);
}

Press MainWindow::pressAt(Item& it, int x, int y, const Shown& s) {
  Rect r = tk_.rect(it.id);
  Press p;
  p.x = x;
  p.y = y;
  p.w = r.w;
  p.h = r.h;
  p.shown = &s;
  if (it.list) p.scroll = listScroll(it, s);
  p.setScroll = [&it](int units) { it.scroll = units; };
  p.page = page_;
  p.setPage = [this](int k) { setPage(k); };
  return p;
}

void MainWindow::input(Item& it, const tk::Event& e) {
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
      // The rows move under their details (the card): they no longer stand next to their row.
      if (const ListActions* a = it.comp->listActions(); a && a->close) a->close();
      const Shown s = shownFor(it, part::all);
      int before = listScroll(it, s);
      it.scroll = before - wheelMove(it, e.wheel, tk_.rect(it.id).h);
      if (listScroll(it, s) == before) return;
      it.hover = hoverOf(it);
      repaintId(it.id);
      return;
    }
    case tk::Event::Type::press:
      if (keyboardCues_) {
        keyboardCues_ = false;
        if (WidgetId f = tk_.focused()) repaintId(f);
      }
      track(it, at);
      it.comp->press(pressAt(it, e.x, e.y, shownFor(it, part::all)));
      if (!it.list) return;
      namesChanged();
      // A double click on the selected row acts on it (a server row connects, as in every server
      // browser).
      if (const ListActions* a = it.comp->listActions();
          a && a->activate && e.button == 1 && e.clicks == 2 && it.hover >= 0 &&
          it.hover == it.comp->selected(shownFor(it, part::all))) {
        a->activate(it.hover);
      }
      return;
    case tk::Event::Type::release:
      track(it, at);
      it.comp->release(pressAt(it, e.x, e.y, shownFor(it, part::all)));
      return;
    case tk::Event::Type::key:
      return;
    case tk::Event::Type::menu:
      if (it.list) contextMenu(it, e);
      return;
  }
}
std::vector<WidgetId> MainWindow::focusOrder() const {
  // What stands above the pages first (the tabs), as the window shows it, then the page's own.
  std::vector<WidgetId> order;
  for (const Item& it : items_) {
    if (it.node && it.page < 0 && it.comp && it.comp->focusable()) order.push_back(it.id);
  }
  for (const Item& it : items_) {
    if (!it.node || it.page != page_) continue;
    NodeKind k = it.node->kind;
    if (k == NodeKind::lineEdit || k == NodeKind::textEdit || (it.comp && it.comp->focusable())) {
      order.push_back(it.id);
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

bool MainWindow::key(const tk::Event& e) {
  if (e.type != tk::Event::Type::key) return false;
  if (!keyboardCues_ && (e.key == tk::Key::tab || e.key == tk::Key::up || e.key == tk::Key::down ||
                         e.key == tk::Key::left || e.key == tk::Key::right ||
                         e.key == tk::Key::home || e.key == tk::Key::end ||
                         e.key == tk::Key::pageUp || e.key == tk::Key::pageDown)) {
    keyboardCues_ = true;
    if (WidgetId f = tk_.focused()) repaintId(f);
  }
  if (e.key == tk::Key::escape && card_->row() >= 0) {
    closeCard();
    return true;
  }
  if (e.key == tk::Key::tab && !e.ctrl) {
    moveFocus(e.shift);
    return true;
  }
  // Ctrl+Tab and Ctrl+Page Down the next tab, with Shift or Page Up the one before, round.
  if (e.ctrl && (e.key == tk::Key::tab || e.key == tk::Key::pageUp || e.key == tk::Key::pageDown)) {
    const bool back = e.key == tk::Key::pageUp || (e.key == tk::Key::tab && e.shift);
    setPage((page_ + (back ? kPages - 1 : 1)) % kPages);
    return true;
  }
  if (e.ctrl && tk::digitOf(e.key) >= 1 && tk::digitOf(e.key) <= kPages) {
    int k = tk::digitOf(e.key) - 1;
    if (k != page_) setPage(k);
    return true;
  }
  Item* it = item(tk_.focused());
  if (!it) return false;
  // Enter in an editor that names a button presses it (the friend's nickname adds the friend).
  if (it->node->kind == NodeKind::lineEdit && !it->node->enter.empty() &&
      e.key == tk::Key::enter && !e.ctrl) {
    if (obtn* b = button(it->node->enter); b && b->onClick) b->onClick();
    return true;
  }
  if (!it->comp) return false;
  const Shown s = shownFor(*it, part::all);
  if (!it->comp->key(e, pressAt(*it, 0, 0, s))) return false;
  if (it->list) {
    // The selection or the scroll may have moved under the cursor.
    it->hover = hoverOf(*it);
    repaintId(it->id);
    namesChanged();
  }
  return true;
}

void MainWindow::repaintId(WidgetId id) { tk_.repaint(id); }

void MainWindow::post(std::function<void()> fn) { tk_.post(std::move(fn)); }

void MainWindow::changed(unsigned what) {
  // Items and their components are fixed once the window is built: any thread may look.
  for (const Item& it : items_) {
    if (it.comp && (it.comp->needs() & what)) tk_.repaint(it.id);
  }
  namesChanged();
}

std::string MainWindow::text(Editor e) { return tk_.text(idOf(e)); }

void MainWindow::setText(Editor e, const std::string& text) { tk_.setText(idOf(e), text); }

void MainWindow::namesChanged() {
  if (namesQueued_.exchange(true)) return;
  tk_.post([this] {
    namesQueued_ = false;
    refreshNames();
  });
}

std::string MainWindow::shownText(const std::string& name) {
  Item* it = item(name);
  if (!it || !it->comp) return {};
  return it->comp->accessible(shownFor(*it, part::all));
}

void MainWindow::refreshNames() {
  // One snapshot for every name, so the names agree with each other.
  Shown s = takeShown(part::all);
  s.page = page_;
  s.installDisabled = installBtnDisabled.load();
  for (Item& it : items_) {
    if (!it.node || it.node->kind != NodeKind::painted || !it.comp) continue;
    std::string now = it.comp->accessible(s);
    std::string& last = names_[it.id];
    if (now == last) continue;
    last = now;
    tk_.setText(it.id, now);
  }
}

// ---- the server card ----

void MainWindow::connectRow(int row) {
  if (row < 0) return;
  selServer = row;
  changed(part::servers);
  closeCard();
  connectCommand();
}

Rect MainWindow::windowRect(WidgetId id) {
  // A widget's rectangle is its parent panel's: the panels' places add up.
  Rect r = tk_.rect(id);
  for (Item* it = item(id); it && it->parent; it = item(it->parent)) {
    const Rect p = tk_.rect(it->parent);
    r.x += p.x;
    r.y += p.y;
  }
  return r;
}

void MainWindow::contextMenu(Item& it, const tk::Event& e) {
  const Shown s = shownFor(it, part::all);
  int row = -1;
  if (e.keyboard) {
    row = it.comp->selected(s);
  } else {
    // The right button's press has selected the row under it, as Explorer's lists do.
    PaintCtx ctx = ctxFor(it, tk_.rect(it.id).w, tk_.rect(it.id).h, s);
    ctx.cursor = Point{e.x, e.y};
    row = it.comp->hit(ctx, s);
  }
  if (row < 0 || row >= it.comp->rows(s)) return;
  // A menu and the card never show together, nor does a card come while the menu is open.
  closeCard();
  int x = e.x, y = e.y;
  if (e.keyboard) {
    // From the keyboard the menu opens on the selected row.
    x = 60;
    y = std::clamp(row * it.comp->pitch() - listScroll(it, s) + it.comp->pitch() / 2, 0,
                   std::max(0, tk_.rect(it.id).h - 1));
  }
  const ListActions* a = it.comp->listActions();
  if (!a || !a->menu) return;
  const int k = tk_.popupMenu(it.id, x, y, a->menu(row));
  if (k >= 0 && a->chosen) a->chosen(row, k);
}

}  // namespace zentar
