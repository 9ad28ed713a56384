// The main window as one declarative tree: every widget in order, with its size limits, margins,
// spacing, texts, fonts, colours and cue banners. The toolkit builds the window from it, and the
// portable layout computes every rectangle from it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "ui/component.h"
#include "ui/layout.h"
#include "ui/palette.h"

namespace zentar {

enum class NodeKind {
  window,    // the main window: title, background, minimum size
  panel,     // a plain box (the page stack, a row of buttons)
  page,      // one of the five page panels; only the one shown takes room
  frame,     // a colBorder panel with margins 1 around exactly one child
  painted,   // a custom-painted widget (its component made by `make`)
  button,    // an owner-drawn button (its record named in `name`)
  label,     // the toolkit's static label
  lineEdit,  // single-line editor with a cue banner
  textEdit,  // read-only multi-line editor with a vertical scroll bar
};

struct Node {
  NodeKind kind = NodeKind::panel;
  std::string name;  // the widget's handle ("serverList", "connectBtn", "page2", ...)
  bool vertical = true;
  ui::Edges margins;
  int spacing = 0;
  ui::Limits limits;
  std::string text;              // window title, label text, button caption
  std::string cue;               // cue banner of a line editor
  // A custom-painted widget's factory (in the widget's own file).
  std::unique_ptr<Component> (*make)(const ComponentEnv&) = nullptr;
  std::string enter;             // a line editor: the button that Enter in it presses
  bool primary = false;          // filled look of a button
  std::optional<FontSpec> font;  // absent: the toolkit's default interface font
  std::optional<ColorRef> fg, bg;
  int page = -1;  // index of a page panel
  std::vector<Node> children;
};

inline constexpr int kWindowW = 1000, kWindowH = 680;
// Natural heights of the toolkit's widgets that the tree leaves to their text: a static label
// line of Segoe UI 10 and 9 points, a single-line editor in the default interface font.
inline constexpr int kLabelH = 17, kSmallLabelH = 15, kLineEditH = 24;

// The tree, built once.
const Node& windowTree();

// Every named node of the tree in pre-order (the window first). A widget's control identifier is
// kFirstWidgetId + its index here, so the window's children can be told apart from outside the
// process (tools/wintree lists them with their names).
const std::vector<std::string>& widgetNames();
inline constexpr int kFirstWidgetId = 100;
// The control identifier of a named node; 0 when there is none.
int widgetId(const std::string& name);

// The node with a handle name, or nullptr.
const Node* findNode(const Node& root, const std::string& name);

// The layout of a tree with page `page` shown (the others take no room).
ui::Box layoutBox(const Node& node, int page);

// Every widget's rectangle in a client area w×h with page `page` shown.
std::vector<ui::Placed> layoutWindow(int w, int h, int page);

}  // namespace zentar
