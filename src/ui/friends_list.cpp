/*
 * Builds the friends list on the shared row list: makeFriendList hands it the row pitch, the
 * snapshot members holding the friends and the selected index, the spoken line and the painter.
 * Painting takes two passes over the visible rows. The first puts bands and status dots into an
 * image, which then goes to the canvas; the second draws the texts on top through the canvas.
 */
#include "ui/friends_list.h"

#include "core/unicode.h"
#include "ui/fonts.h"
#include "ui/palette.h"

namespace zentar {

std::string friendLine(const FriendRow& r) {
  if (r.online) return "✓ " + r.nick + " — " + r.server;
  if (r.asked) return "  " + r.nick + " — не в сети";
  return r.nick;
}

std::string friendText(const FriendRow& r) {
  // A check mark is not white space, so trimming friendLine would leave it in; the online text is
  // joined again without it.
  if (r.online) return trimSpace(r.nick + " — " + r.server);
  return trimSpace(friendLine(r));
}

namespace {

void paintFriends(Canvas& c, const PaintCtx& ctx, const Shown& s, Image& img) {
  const UiFonts& f = ensureFonts(c);
  const int n = static_cast<int>(s.friends.size());
  auto list = openCardList(c, ctx, img, n, kFriendPitch, *f.fontName,
                           "Добавьте друзей и нажмите «КТО ОНЛАЙН?»");
  if (!list) return;
  const int W = list->r.w, H = list->r.h;
  // Below 16 units the band's two ends change places, as the shape's corners do.
  const int bx0 = std::min(8, W - 8), bx1 = std::max(8, W - 8);
  for (int i = 0; i < n; ++i) {
    if (!list->visible(i)) continue;
    const int d = list->top(i);
    if (i == s.selFriend) {
      fillRR(img, c.dev(bx0), c.dev(d + 3), c.dev(bx1), c.dev(d + 31), c.dev(8),
             unpack(colSurfaceHi));
    } else if (list->mouse && d <= list->mouse->y && list->mouse->y < d + kFriendPitch) {
      fillRR(img, c.dev(bx0), c.dev(d + 3), c.dev(bx1), c.dev(d + 31), c.dev(8), unpack(colHover));
    }
    ColorRef dot = s.friends[static_cast<std::size_t>(i)].online ? colOnline : hexColor(0x464B54);
    fillRR(img, c.dev(26), c.dev(d + 12), c.dev(38), c.dev(d + 24), c.dev(6), unpack(dot));
  }
  drawScrollIndicator(c, img, H, list->contentH, list->scroll, W);
  // The image has to go out before the texts, or it would be laid over them.
  c.image(img, list->r.x, list->r.y);
  for (int i = 0; i < n; ++i) {
    if (!list->visible(i)) continue;
    const int d = list->top(i);
    const FriendRow& row = s.friends[static_cast<std::size_t>(i)];
    const Font& font = row.online ? *f.fontName : *f.fontSmall;
    c.text(font, ellipsize(c, font, friendText(row), W - 60), row.online ? colText : colMuted,
                 {52, d, W - 60, 34}, kDtVCenter | kDtSingleLine);
  }
}

}  // namespace

std::unique_ptr<Component> makeFriendList(const ComponentEnv& env) {
  return std::make_unique<RowList<FriendRow>>(
      RowListSpec<FriendRow>{part::friends, tk::Cursor::hand, kFriendPitch, &Shown::friends,
                             &Shown::selFriend, friendLine, paintFriends},
      env.list);
}

}  // namespace zentar
