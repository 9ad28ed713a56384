// The server card's controller: opened for a row of the server list (the hover's, the keyboard's
// or the menu's), asked of its server at once and every kCardRefreshMs while open, closed when
// the cursor leaves the row and the card, on Esc, or when the page changes. It shows the card in
// the toolkit's owned popup, placed beside its row clear of the names it measured. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/card_query.h"
#include "platform/toolkit.h"
#include "ui/component.h"

namespace zentar {

class View;

// How long the cursor rests on a server row before its card opens, how often an open card asks
// its server again, and how long the cursor may be between the row and the card (ms).
inline constexpr int kCardDelayMs = 500;
inline constexpr int kCardRefreshMs = 3000;
inline constexpr int kCardGraceMs = 200;

// What the card needs of the window around it.
struct CardHost {
  explicit CardHost(tk::Toolkit& toolkit) : tk(toolkit) {}
  tk::Toolkit& tk;
  const View* window = nullptr;      // the view the window installed; answers find it gone
  std::function<Rect()> listRect;    // the server list in the window's client area (units)
  std::function<int()> listScroll;   // units the list's rows are moved up
  std::function<int()> listHover;    // the row under the cursor, −1 for none
  std::function<bool()> listShown;   // the list's page is the one shown
  // Units a wheel turn moves rows of `pitch` in a view `viewH` high (the window's rule).
  std::function<int(int delta, int pitch, int viewH, int& rest)> wheelUnits;
  std::function<CardAnswer(const std::string&)> askServer;  // empty: askServerCard
  std::function<void(const Error&)> painted;  // each paint's canvas error
};

class CardController {
 public:
  explicit CardController(CardHost host);
  CardController(const CardController&) = delete;
  CardController& operator=(const CardController&) = delete;

  void open(int row);
  void close();
  // The row the card is open for, −1 when it is closed.
  int row() const { return cardRow_; }
  // Where the card is shown for `row` (units, the window's client area): beside the row, over
  // the right part of the list clear of the names and the pings, or beside the window when the
  // names leave no room; always inside the work area of the row's monitor (placePopup).
  Rect rect(int row);
  // The row under the cursor changed: a rest opens its card, leaving closes the card.
  void hover(int row);
  // Measures the server list's names as just painted on c, the list `w` units wide.
  void noteNames(Canvas& c, const Shown& s, int w);

 private:
  // Closes the card itself, leaving a row's wait for its card running.
  void drop();
  void check();
  void input(const tk::Event& e);
  void paint(Canvas& c, const tk::PaintRequest& r);
  void ask();
  void scheduleRefresh();
  void answered(std::uint64_t gen);
  void showNow();

  CardHost host_;
  std::unique_ptr<Component> card_;
  int cardRow_ = -1;
  std::uint64_t cardGen_ = 0;    // the open card's generation, 0 when closed
  std::uint64_t askingGen_ = 0;  // the card whose question is out, 0 for none
  int openTimer_ = 0, refreshTimer_ = 0, closeTimer_ = 0;
  int pendingRow_ = -1;  // the row the open timer waits for
  bool overCard_ = false;
  std::optional<Point> cardCursor_;
  int cardScroll_ = 0, cardWheelRest_ = 0;
  // The right edge of the server list's names and second lines as last painted (units from the
  // list's left edge), measured at each paint of the list; −1 before its first paint.
  int namesRight_ = -1;
};

}  // namespace zentar
