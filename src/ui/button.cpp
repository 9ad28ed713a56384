/*
 * Chooses a button's colours from its record, paints the shape into an image, blits it and draws
 * the caption on top. The component keeps no press state of its own: mouse and keyboard input both
 * go through buttonDown and then buttonUp, which change the caller's record, and the next paint
 * reads that record back. A button that follows the installs has its disabled flag refreshed from
 * the snapshot before each of these steps.
 */
#include "ui/button.h"

#include "ui/fonts.h"
#include "ui/palette.h"

namespace zentar {

ButtonLook buttonLook(const obtn& b, bool hover) {
  if (b.primary) {
    if (b.disabled)
      return {unpack(hexColor(0x6E5A32)), unpack(hexColor(0x60502E)), hexColor(0xC4C0B8)};
    // Pressed is tested before hover, so a button held down under the cursor shows the pressed
    // colour.
    Color bottom = b.pressed ? unpack(hexColor(0xE07400))
                   : hover   ? unpack(hexColor(0xFF9E14))
                             : unpack(hexColor(0xFF8A00));
    return {unpack(colAccent), bottom, colText};
  }
  Color inner = b.pressed ? unpack(colSurface)
                : hover   ? unpack(hexColor(0x2A2E36))
                          : unpack(colSurfaceHi);
  return {inner, inner, b.disabled ? hexColor(0x787E88) : colText};
}

void paintButton(Canvas& c, const obtn& b, const PaintCtx& ctx) {
  // Buttons of different sizes can share this image because each paint reshapes it to its own
  // size.
  thread_local Image img;
  paintButtonInto(c, b, ctx, img);
}

void paintButtonInto(Canvas& c, const obtn& b, const PaintCtx& ctx, Image& img) {
  const UiFonts& f = ensureFonts(c);
  Rect r = paintArea(ctx, 5, true);
  const int w = c.dev(r.w), h = c.dev(r.h);
  reshape(img, w, h);
  // The rounded shapes leave the corners uncovered, so the window's background colour has to be
  // there first.
  fillRect(img, 0, 0, w, h, unpack(colBg));
  ButtonLook look = buttonLook(b, cursorIn(ctx, r.w, r.h).has_value());
  if (b.primary) {
    gradRR(img, 0, 0, w, h, c.dev(10), look.top, look.bottom);
  } else {
    fillRR(img, 0, 0, w, h, c.dev(10), unpack(colBorder));
    // The inner shape is inset by one device pixel so the border stays one pixel wide.
    fillRR(img, 1, 1, w - 1, h - 1, c.dev(10) - 1, look.top);
  }
  blit(c, img);
  c.text(*fitFont(c, f.fontButton, b.text, r.w), b.text, look.text, r,
               kDtCenter | kDtVCenter | kDtSingleLine);
}

namespace {

// Holds the record by reference, so the record must outlive the component.
class Button final : public Component {
 public:
  Button(obtn& b, bool followsInstall) : b_(b), followsInstall_(followsInstall) {}
  unsigned needs() const override { return followsInstall_ ? part::installs : 0; }
  void paint(Canvas& c, const PaintCtx& ctx, const Shown& s) override {
    if (followsInstall_) b_.disabled = s.installDisabled;
    paintButtonInto(c, b_, ctx, img_);
  }
  int hit(const PaintCtx&, const Shown&) const override { return 1; }
  std::string accessible(const Shown&) const override { return b_.text; }
  // A disabled look follows the installs at once, not only at the next paint.
  void press(const Press& p) override {
    if (followsInstall_ && p.shown) b_.disabled = p.shown->installDisabled;
    buttonDown(b_);
  }
  void release(const Press& p) override {
    // Refreshed before the release is judged: an install that disables the button between press
    // and release cancels the click.
    if (followsInstall_ && p.shown) b_.disabled = p.shown->installDisabled;
    buttonUp(b_, p.x, p.y, p.w, p.h);
  }
  // Enter or Space: a whole click.
  bool key(const tk::Event& e, const Press& p) override {
    if (e.key != tk::Key::enter && e.key != tk::Key::space) return false;
    if (followsInstall_ && p.shown) b_.disabled = p.shown->installDisabled;
    buttonDown(b_);
    // The point (0, 0) counts as inside for any size, so the click completes. On a disabled button
    // buttonDown returns early and no click follows, yet the key is still taken.
    buttonUp(b_, 0, 0, p.w, p.h);
    return true;
  }
  bool focusable() const override { return true; }

 private:
  obtn& b_;
  bool followsInstall_;
  Image img_;  // kept between paints
};

}  // namespace

std::unique_ptr<Component> makeButton(obtn& b, bool followsInstall) {
  return std::make_unique<Button>(b, followsInstall);
}

void buttonDown(obtn& b) {
  if (b.disabled) return;
  b.pressed = true;
  if (b.cv) b.cv();
}

void buttonUp(obtn& b, int x, int y, int w, int h) {
  // Remembered before the flag is cleared, so a release without an earlier press clicks nothing.
  // With w = 100, x = 100 still clicks and x = 101 does not.
  bool was = b.pressed;
  b.pressed = false;
  if (b.cv) b.cv();
  if (was && !b.disabled && b.onClick && x >= 0 && x <= w && y >= 0 && y <= h) b.onClick();
}

}  // namespace zentar
