// The launcher's main window over any toolkit: the window tree turned into widgets, the twelve
// command buttons, page switching, the painters with what they need (size, cursor, scroll,
// focus), mouse, wheel and keyboard, and the window as the View that commands and tasks report
// through. The program passes the Win32 toolkit; tests pass the headless one.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/card_controller.h"
#include "app/card_query.h"
#include "app/list_actions.h"
#include "app/window_tree.h"
#include "platform/question.h"
#include "platform/toolkit.h"
#include "ui/button.h"
#include "ui/component.h"
#include "values/view.h"

namespace zentar {

struct MainWindowHooks {
  // A C++ exception escaped a handler or painter: its text. The program ends itself here.
  std::function<void(const std::string&)> panic;
  // The system's folder picker over the window (tk::chooseFolder in the program); empty: the
  // folder button does nothing.
  std::function<std::optional<std::string>(void* owner, const std::string& title)> chooseFolder;
  // The banner picture prepared at start (RGBA, 1000×240); null: the banner has none.
  const Image* banner = nullptr;
  // Rows one wheel notch scrolls a list, or kWheelPageScroll for a page; empty: the system's
  // setting (wheelScrollLines), read at every turn.
  std::function<unsigned()> wheelLines;
  // A preview (zentar-cli render): the window leaves the folder dialog and the install button's
  // repaint hook to the program's own window.
  bool keepHooks = false;
  // What the server card asks a server; empty: askServerCard. Runs on a background task.
  std::function<CardAnswer(const std::string& address)> askServer;
  // The question asked when the window is closed while an install writes into the game folder;
  // empty: tk::askQuestion over the window. UI thread.
  std::function<tk::Reply(const std::string& question)> askClose;
};

inline constexpr const char* kStopInstallQuestion = "Идёт установка — прервать и закрыть?";

class MainWindow final : public View {
 public:
  MainWindow(tk::Toolkit& tk, MainWindowHooks hooks);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window from the tree (hidden, page 0 shown, every widget placed) and installs
  // it as the View, with the folder dialog and the install button's repaint. UI thread.
  Error create();
  // Gives every button record its widget, then its command, in the order of the button table.
  void bindButtons();
  // The settings editors from the profile: folder, nickname, launch parameters.
  void fillEditors();

  // Shows page `index` (0..kPages − 1) alone, lays the window out again and repaints the tab bar.
  void setPage(int index);
  int page() const { return page_; }

  // A button record by its name ("connectBtn"); nullptr for another name.
  obtn* button(const std::string& name);
  // The records in the order of the button table.
  static const std::array<const char*, 12>& buttonNames();
  // The widgets Tab walks through on the page shown, in order.
  std::vector<tk::WidgetId> focusOrder() const;
  // The rows the list widget `name` is scrolled by (units).
  int scroll(const std::string& name) const;
  // Scrolls the list widget `name` to `units` (kept within its rows when it is painted).
  void setScroll(const std::string& name, int units);

  // View: the UI queue, the repaints a change calls for, and editor texts over the toolkit.
  void post(std::function<void()> fn) override;
  void changed(unsigned what) override;
  std::string text(Editor e) override;
  void setText(Editor e, const std::string& text) override;

  // What a painted widget shows, as its accessible name (its window text).
  std::string shownText(const std::string& name);

  // The server card (app/card_controller): opened for a row of the server list, closed on Esc,
  // when the page changes or as the cursor leaves. UI thread.
  void openCard(int row) { card_->open(row); }
  void closeCard() { card_->close(); }
  // The row the card is open for, −1 when it is closed.
  int cardRow() const { return card_->row(); }
  // A widget's rectangle in the window's client area (units), through the panels around it.
  Rect windowRect(tk::WidgetId id);
  // Where the card is shown for `row` (units, the window's client area).
  Rect cardRect(int row) { return card_->rect(row); }

 private:
  // One named node of the tree as the window holds it. Items live in a vector indexed by their
  // control identifier, so every per-event and per-paint path reaches its item directly.
  struct Item {
    const Node* node = nullptr;
    tk::WidgetId id = 0;
    tk::WidgetId parent = 0;  // the enclosing node's identifier; 0 for the window's children
    int page = -1;            // the page it lives on; -1: outside the pages
    obtn* btn = nullptr;
    std::unique_ptr<Component> comp;  // painted widgets and buttons
    bool list = false;                // its component has rows to scroll and select
    int scroll = 0;                   // lists: units the rows are moved up
    int wheelRest = 0;            // a fine wheel's turn not yet worth a whole unit (units × 120)
    std::optional<Point> cursor;  // where the mouse is over it (units), absent when elsewhere
    int hover = -1;               // what is under the cursor: a row, a tab, inside (1) or not (0)
  };

  Item* item(tk::WidgetId id);
  Item* item(const std::string& name);
  tk::WidgetId idOf(Editor e) const;
  static bool followsInstall(const std::string& button);
  // What the lists' actions need of this window.
  ListWindow lists();
  tk::WindowSpec buildSpec();
  bool mayClose();
  void collect(const Node& n, tk::WidgetId parent, int page);
  void layout(int w, int h);
  // What a component reads, taken now: its parts of the shared values, the page, the install
  // button's state.
  Shown shownFor(const Item& it, unsigned parts);
  PaintCtx ctxFor(Item& it, int w, int h, const Shown& s);
  // A press at (x, y) on it, over the snapshot s (which must outlive the press).
  Press pressAt(Item& it, int x, int y, const Shown& s);
  void paint(Item& it, Canvas& c, const tk::PaintRequest& req);
  // Records a paint's canvas error in the trace log, once for each new text.
  void notePaintError(const std::string& widget, const Error& err);
  void input(Item& it, const tk::Event& e);
  bool key(const tk::Event& e);
  int hoverOf(Item& it);
  void track(Item& it, std::optional<Point> cursor);
  int listScroll(Item& it, const Shown& s);
  int wheelMove(Item& it, int delta, int viewH);
  // Units a wheel turn of `delta` moves rows of `pitch` in a view `viewH` high; `rest` keeps a fine
  // wheel's parts of a notch between turns.
  int wheelUnits(int delta, int pitch, int viewH, int& rest);
  void moveFocus(bool back);
  void repaintId(tk::WidgetId id);
  // A context menu asked for on a list (the menu key, Shift+F10 or the right button).
  void contextMenu(Item& it, const tk::Event& e);
  // The connect command on row `row` of the server list.
  void connectRow(int row);
  // Accessible names follow what the painted widgets show: refreshed on the UI queue after
  // repaint requests, at most one refresh queued at a time.
  void namesChanged();
  void refreshNames();

  tk::Toolkit& tk_;
  MainWindowHooks hooks_;
  int page_ = 0;
  bool created_ = false;
  std::array<obtn, 12> buttons_;
  std::vector<Item> items_;  // by control identifier − kFirstWidgetId; the window's slot is empty
  std::array<tk::WidgetId, 6> editorIds_{};    // by Editor
  std::vector<Item*> placedOrder_[kPages];     // by page: the layout's rectangles in its order
  std::map<tk::WidgetId, std::string> names_;  // accessible names as last set
  tk::WidgetId serverList_ = 0;  // the card's list
  std::array<tk::WidgetId, kPages> pageIds_{};
  std::atomic<bool> namesQueued_{false};
  // The focus ring shows once the keyboard is used and hides at the next mouse press, as
  // Windows shows its focus cues: a click focuses a list or button without marking it.
  bool keyboardCues_ = false;
  std::string lastPaintError_;  // the last canvas error recorded
  // The server card; made after everything it asks of the window.
  std::unique_ptr<CardController> card_;
};

}  // namespace zentar
