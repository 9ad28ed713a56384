/*
 * Describes the main window as a tree of nodes and derives everything else from that tree: the
 * list of names, the control identifiers and the boxes that ui::layout turns into rectangles.
 * Small helpers each fill in one kind of node, and build nests them into five pages between the
 * navigation bar and the bottom bar. The tree and the name list are made on first use and then
 * stay constant, so identifiers hold for the life of the process. Adding, removing or moving a
 * named node shifts the identifiers of those after it.
 */
#include "app/window_tree.h"

#include <utility>

#include "ui/banner.h"
#include "ui/bars.h"
#include "ui/friends_list.h"
#include "ui/mods.h"
#include "ui/nav.h"
#include "ui/servers.h"

namespace zentar {

namespace {

using ui::Edges;
using ui::kUnlimited;
using ui::Limits;

// A stretching custom-painted widget has no width minimum and 6000 at most.
constexpr int kStretchMax = 6000;

const FontSpec kLabelFont{"Segoe UI", 10, false};
const FontSpec kHintFont{"Segoe UI", 9, false};

// The order is minimum width, minimum height, maximum width, maximum height; equal pairs leave
// nothing to stretch, so fixed(180, 46) asks for exactly 180 by 46.
Limits fixed(int w, int h) { return {w, h, w, h}; }
Limits stretchH(int h) { return {0, h, kStretchMax, h}; }

Node painted(std::string name, std::unique_ptr<Component> (*make)(const ComponentEnv&),
             Limits lim) {
  Node n;
  n.kind = NodeKind::painted;
  n.name = std::move(name);
  // Only the factory's address is stored; no component is created while the tree is built.
  n.make = make;
  n.limits = lim;
  return n;
}

Node button(std::string name, std::string caption, bool primary, Limits lim) {
  Node n;
  n.kind = NodeKind::button;
  n.name = std::move(name);
  n.text = std::move(caption);
  n.primary = primary;
  n.limits = lim;
  return n;
}

Node label(std::string name, std::string text, int height = kLabelH,
           const FontSpec& font = kLabelFont) {
  Node n;
  n.kind = NodeKind::label;
  n.name = std::move(name);
  n.text = std::move(text);
  n.font = font;
  n.fg = colMuted;
  n.limits = {0, height, kUnlimited, height};
  return n;
}

Node lineEdit(std::string name, std::string cue, std::string enter = {}) {
  Node n;
  n.kind = NodeKind::lineEdit;
  n.name = std::move(name);
  n.cue = std::move(cue);
  // This is another node's name as plain text, so renaming addFriendBtn also means changing the
  // friendEdit entry in build.
  n.enter = std::move(enter);
  n.fg = colText;
  n.bg = colSurface;
  n.limits = {0, kLineEditH, kUnlimited, kLineEditH};
  return n;
}

Node textEdit(std::string name, Limits lim) {
  Node n;
  n.kind = NodeKind::textEdit;
  n.name = std::move(name);
  n.fg = colText;
  n.bg = colSurface;
  n.limits = lim;
  return n;
}

Node frame(Node child) {
  Node n;
  n.kind = NodeKind::frame;
  // The child's name must be read here, before the child is moved into the list below. The prefix
  // keeps the two names distinct: "frame:serverList" around "serverList".
  n.name = "frame:" + child.name;
  n.bg = colBorder;
  // The child is inset by 1 on each side, which leaves the frame's own background showing as a
  // thin border.
  n.margins = {1, 1, 1, 1};
  n.children.push_back(std::move(child));
  return n;
}

Node row(std::string name, int spacing, std::vector<Node> kids) {
  Node n;
  n.kind = NodeKind::panel;
  n.name = std::move(name);
  n.vertical = false;
  n.spacing = spacing;
  n.children = std::move(kids);
  return n;
}

Node page(int index, int spacing, std::vector<Node> kids) {
  Node n;
  n.kind = NodeKind::page;
  n.name = "page" + std::to_string(index);
  // layoutBox compares this number with the page to show, so it has to match the numbering the
  // caller uses for pages.
  n.page = index;
  n.margins = {16, 12, 16, 14};
  n.spacing = spacing;
  n.children = std::move(kids);
  return n;
}

Node build() {
  Node servers = page(0, 10,
                      {frame(painted("serverList", makeServerList, {0, 300, kStretchMax, 520})),
                       row("serversRow", 10,
                           {button("connectBtn", "ПОДКЛЮЧИТЬСЯ К ВЫБРАННОМУ", true, stretchH(46)),
                            button("refreshBtn", "ОБНОВИТЬ СТАТУСЫ", false, fixed(180, 46))})});
  Node mods =
      page(1, 10,
           {label("modsHint", "Выберите мод и нажмите «Установить» — файлы лягут в cstrike:"),
            frame(painted("modList", makeModList, {0, 184, kStretchMax, 240})),
            textEdit("modDesc", {0, 64, kUnlimited, kUnlimited}),
            painted("progressBar", makeProgressBar, stretchH(12)),
            row("modsRow", 10,
                {button("installBtn", "УСТАНОВИТЬ ВЫБРАННЫЙ", true, stretchH(46)),
                 button("updateClientBtn", "ОБНОВИТЬ КЛИЕНТ", false, fixed(170, 46)),
                 button("updateLauncherBtn", "ОБНОВИТЬ ЛАУНЧЕР", false, fixed(170, 46))})});
  Node friends = page(
      2, 10,
      {label("friendsHint", "Никнеймы друзей — лаунчер проверит, кто сейчас на серверах проекта:"),
       row("friendsRow", 8,
           // Enter in the nickname adds the friend, as the button beside it does.
           {lineEdit("friendEdit", "Ник друга", "addFriendBtn"),
            button("addFriendBtn", "ДОБАВИТЬ", false, fixed(120, 36)),
            button("whoOnlineBtn", "КТО ОНЛАЙН?", true, fixed(150, 36)),
            button("removeFriendBtn", "УДАЛИТЬ", false, fixed(110, 36))}),
       frame(painted("friendList", makeFriendList, {0, 170, kStretchMax, 360}))});
  Node news = page(3, 0, {frame(textEdit("newsView", {}))});
  Node settings =
      page(4, 10,
           {label("folderLabel", "Папка CS 1.6 (где hl.exe и папка cstrike):"),
            row("folderRow", 8,
                {lineEdit("folderEdit", "C:\\Games\\CS 1.6"),
                 button("browseBtn", "ВЫБРАТЬ ПАПКУ…", false, fixed(175, 36)),
                 button("findBtn", "НАЙТИ АВТОМАТИЧЕСКИ", false, fixed(235, 36))}),
            label("nickLabel", "Ник в игре:"), lineEdit("nickEdit", "Игрок"),
            label("paramsLabel", "Параметры запуска:"),
            lineEdit("paramsEdit", "-freq 144 -w 1280 -h 960"),
            row("profileRow", 8,
                {button("saveProfileBtn", "СОХРАНИТЬ ПРОФИЛЬ", true, fixed(220, 42)),
                 button("registerBtn", "ЗАРЕГИСТРИРОВАТЬ cs16://", false, fixed(280, 42))}),
            label("profileHint", "Профиль применяется к кнопке «Играть» и ссылкам cs16://",
                  kSmallLabelH, kHintFont)});

  Node stack;
  stack.kind = NodeKind::panel;
  // The stack has the same kind as a button row; layoutBox tells it apart by this exact name, so
  // the two strings must change together.
  stack.name = "pageStack";
  // Assigning a braced list copies its nodes despite the moves, so Node has to stay copyable: a
  // unique_ptr member would not compile here.
  stack.children = {std::move(servers), std::move(mods), std::move(friends), std::move(news),
                    std::move(settings)};

  Node win;
  win.kind = NodeKind::window;
  win.name = "mainWindow";
  win.text = "ЗЕНТАР — CS 1.6";
  win.bg = colBg;
  // The layout constants are the minimum here; the window may grow without limit in both
  // directions.
  win.limits = {kWindowW, kWindowH, kUnlimited, kUnlimited};
  win.children = {painted("bannerView", makeBanner, stretchH(148)),
                  painted("navBar", makeNav, stretchH(44)), std::move(stack),
                  painted("bottomBar", makeBottomBar, stretchH(30))};
  return win;
}

}  // namespace

const Node& windowTree() {
  // A function-local static is initialised once even with concurrent first calls, and references
  // or pointers into the tree stay valid because it is never changed.
  static const Node tree = build();
  return tree;
}

namespace {
void collectNames(const Node& n, std::vector<std::string>& out) {
  // The parent goes in before its children, which gives mainWindow, bannerView, navBar, pageStack,
  // page0, frame:serverList and serverList as the first seven names. Unnamed nodes take no
  // position.
  if (!n.name.empty()) out.push_back(n.name);
  for (const Node& c : n.children) collectNames(c, out);
}
}  // namespace

const std::vector<std::string>& widgetNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v;
    collectNames(windowTree(), v);
    return v;
  }();
  return names;
}

int widgetId(const std::string& name) {
  const auto& v = widgetNames();
  for (std::size_t i = 0; i < v.size(); ++i) {
    // With the first identifier at 100, navBar at index 2 gets 102. The result 0 for an unknown
    // name cannot collide with a real identifier. If a name occurred twice, both would resolve to
    // the first.
    if (v[i] == name) return kFirstWidgetId + static_cast<int>(i);
  }
  return 0;
}

// Searches depth first and returns the first match. The pointer refers into root's own tree, so it
// is valid only as long as that tree is.
const Node* findNode(const Node& root, const std::string& name) {
  if (root.name == name) return &root;
  for (const Node& c : root.children) {
    if (const Node* n = findNode(c, name)) return n;
  }
  return nullptr;
}

ui::Box layoutBox(const Node& node, int page) {
  ui::Box it;
  it.name = node.name;
  it.vertical = node.vertical;
  it.margins = node.margins;
  it.spacing = node.spacing;
  it.limits = node.limits;
  // Only page nodes can be hidden; a page number outside 0 to 4 matches none of them and hides all
  // five.
  it.hidden = node.kind == NodeKind::page && node.page != page;
  // The window, the page stack and the pages keep the room they are given.
  it.panel =
      node.kind == NodeKind::window || node.kind == NodeKind::page || node.name == "pageStack";
  // In a window smaller than its own minimum (a small screen at a large scale) the lists and the
  // pack description give up their height, so the buttons and the bottom bar stay in sight.
  if (node.name == "serverList" || node.name == "modList" || node.name == "friendList" ||
      node.name == "modDesc") {
    // The whole minimum height may be given up: 300 for serverList, 64 for modDesc.
    it.give = node.limits.minH;
  }
  for (const Node& c : node.children) it.children.push_back(layoutBox(c, page));
  return it;
}

std::vector<ui::Placed> layoutWindow(int w, int h, int page) {
  // The boxes are rebuilt for each call because the hidden flags depend on the page; the shared
  // tree is only read.
  return ui::layout(layoutBox(windowTree(), page), {0, 0, w, h});
}

}  // namespace zentar
