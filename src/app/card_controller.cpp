#include "app/card_controller.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/snapshot.h"
#include "ui/fonts.h"
#include "ui/paint.h"
#include "ui/server_card.h"
#include "ui/servers.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/view.h"

namespace zentar {

CardController::CardController(CardHost host) : host_(std::move(host)), card_(makeServerCard()) {}

// The server list's columns as the card keeps clear of them (units from the list's left edge):
// names and second lines start at kNamesLeft and are cut at the list's width less kNamesCut;
// the pings take the last kPingsW.
constexpr int kNamesLeft = 54, kLine2Left = 56, kNamesCut = 170, kPingsW = 100;
// Space between the card and the names, or the window, it sits beside.
constexpr int kCardGap = 8;

void CardController::noteNames(Canvas& c, const Shown& s, int w) {
  const UiFonts& f = ensureFonts(c);
  const int box = std::max(0, w - kNamesCut);
  int right = 0;
  for (const rowT& row : s.servers) {
    if (!row.name.empty()) {
      right = std::max(right, kNamesLeft + std::min(box, c.textWidth(*f.fontName, row.name)));
    }
    if (!row.line2.empty()) {
      right = std::max(right, kLine2Left + std::min(box, c.textWidth(*f.fontSmall, row.line2)));
    }
  }
  namesRight_ = right;
}

Rect CardController::rect(int row) {
  const Rect list = host_.listRect();
  const int h = [&] {
    std::lock_guard lock(mu);
    return cardHeight(serverCard);
  }();
  const int top = list.y + row * kServerPitch - host_.listScroll();
  // The row's band, as the list draws it.
  const Rect band{list.x + 8, top + 3, list.w - 16, kServerPitch - 6};
  // Before the list's first paint nothing is measured: the names are taken to fill half their box.
  const int namesRight =
      namesRight_ >= 0 ? namesRight_ : kNamesLeft + std::max(0, list.w - kNamesCut) / 2;
  const Rect names{list.x, top, namesRight, kServerPitch};
  const Rect room{list.x, list.y, std::max(0, list.w - kPingsW), list.h};
  const tk::ScreenArea at = host_.tk.screenAround(band);
  return tk::placePopup(band, names, room, at.window, kCardW, h, at.work, kCardGap);
}

void CardController::open(int row) {
  const std::vector<rowT> rows = takeShown(part::servers).servers;
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  static std::uint64_t generations = 0;
  host_.tk.cancel(openTimer_);
  host_.tk.cancel(closeTimer_);
  openTimer_ = closeTimer_ = 0;
  pendingRow_ = -1;
  cardGen_ = ++generations;
  cardRow_ = row;
  cardScroll_ = cardWheelRest_ = 0;
  {
    std::lock_guard lock(mu);
    serverCard = ServerCardValue{};
    serverCard.open = true;
    serverCard.gen = cardGen_;
    serverCard.row = row;
    serverCard.name = rows[static_cast<std::size_t>(row)].name;
    serverCard.address = rows[static_cast<std::size_t>(row)].ip;
  }
  showNow();
  ask();
  scheduleRefresh();
}

void CardController::scheduleRefresh() {
  host_.tk.cancel(refreshTimer_);
  refreshTimer_ = host_.tk.after(kCardRefreshMs, [this] {
    refreshTimer_ = 0;
    if (cardRow_ < 0) return;
    ask();
    scheduleRefresh();
  });
}

void CardController::close() {
  host_.tk.cancel(openTimer_);
  openTimer_ = 0;
  pendingRow_ = -1;
  drop();
}

void CardController::drop() {
  host_.tk.cancel(closeTimer_);
  host_.tk.cancel(refreshTimer_);
  closeTimer_ = refreshTimer_ = 0;
  overCard_ = false;
  cardCursor_.reset();
  if (cardRow_ < 0) return;
  cardRow_ = -1;
  cardGen_ = 0;
  {
    std::lock_guard lock(mu);
    serverCard = ServerCardValue{};
  }
  host_.tk.hidePopup();
}

void CardController::showNow() {
  tk::PopupSpec spec;
  spec.paint = [this](Canvas& c, const tk::PaintRequest& r) { paint(c, r); };
  spec.input = [this](const tk::Event& e) { input(e); };
  spec.text = card_->accessible(takeShown(part::card));
  host_.tk.showPopup(rect(cardRow_), std::move(spec));
}

void CardController::ask() {
  if (askingGen_ == cardGen_ || cardGen_ == 0) return;  // the last question is still out
  askingGen_ = cardGen_;
  const std::uint64_t gen = cardGen_;
  std::string address;
  {
    std::lock_guard lock(mu);
    address = serverCard.address;
  }
  auto ask = host_.askServer ? host_.askServer : askServerCard;
  startTask([this, ask, address, gen, window = host_.window] {
    const CardAnswer a = ask(address);
    {
      std::lock_guard lock(mu);
      if (serverCard.open && serverCard.gen == gen) takeAnswer(serverCard, a);
    }
    // The window may be gone by now, and the card with it: only the view it installed is
    // asked, on the UI thread.
    uiSync([this, gen, window] {
      if (view() == window) answered(gen);
    });
  });
}

void CardController::answered(std::uint64_t gen) {
  if (askingGen_ == gen) askingGen_ = 0;
  if (gen != cardGen_ || cardRow_ < 0) return;
  // The card grows or shrinks with its players.
  showNow();
  host_.tk.repaint(tk::kPopupId);
}

void CardController::paint(Canvas& c, const tk::PaintRequest& r) {
  const Shown s = takeShown(part::card);
  PaintCtx ctx;
  ctx.w = r.w;
  ctx.h = r.h;
  ctx.update = r.update;
  ctx.cursor = cardCursor_;
  const int viewH = cardRowsH(r.h);
  cardScroll_ = clampScroll(cardScroll_, kCardPitch * card_->rows(s), viewH);
  ctx.scroll = cardScroll_;
  card_->paint(c, ctx, s);
  if (host_.painted) host_.painted(c.takeError());
}

void CardController::input(const tk::Event& e) {
  switch (e.type) {
    case tk::Event::Type::move:
      overCard_ = true;
      cardCursor_ = Point{e.x, e.y};
      host_.tk.cancel(closeTimer_);
      closeTimer_ = 0;
      return;
    case tk::Event::Type::leave:
      overCard_ = false;
      cardCursor_.reset();
      host_.tk.cancel(closeTimer_);
      closeTimer_ = host_.tk.after(kCardGraceMs, [this] {
        closeTimer_ = 0;
        check();
      });
      return;
    case tk::Event::Type::wheel: {
      const Shown s = takeShown(part::card);
      const int viewH = cardRowsH(cardHeight(s.card));
      const int before = cardScroll_;
      cardScroll_ -= host_.wheelUnits(e.wheel, kCardPitch, viewH, cardWheelRest_);
      cardScroll_ = clampScroll(cardScroll_, kCardPitch * card_->rows(s), viewH);
      if (cardScroll_ != before) host_.tk.repaint(tk::kPopupId);
      return;
    }
    default:
      return;
  }
}

void CardController::hover(int row) {
  if (cardRow_ >= 0 && row == cardRow_) {
    host_.tk.cancel(closeTimer_);
    closeTimer_ = 0;
    return;
  }
  if (cardRow_ >= 0) {
    // Off the card's row: the card goes once the cursor is on neither it nor the row.
    host_.tk.cancel(closeTimer_);
    closeTimer_ = host_.tk.after(kCardGraceMs, [this] {
      closeTimer_ = 0;
      check();
    });
  }
  if (row == pendingRow_) return;
  host_.tk.cancel(openTimer_);
  openTimer_ = 0;
  pendingRow_ = row;
  if (row < 0) return;
  openTimer_ = host_.tk.after(kCardDelayMs, [this, row] {
    openTimer_ = 0;
    pendingRow_ = -1;
    // Only when the cursor still rests on that row, and not while it is on an open card.
    if (host_.listHover() != row || overCard_ || !host_.listShown()) return;
    open(row);
  });
}

void CardController::check() {
  if (cardRow_ < 0 || overCard_) return;
  if (host_.listHover() == cardRow_) return;
  // The row the cursor went on to keeps its own wait for a card.
  drop();
}

}  // namespace zentar
