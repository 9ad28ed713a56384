// The owner-drawn button: one record per command button, its painting in the primary (filled
// gradient) and secondary (bordered) looks, and its press/release rules.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/canvas.h"
#include "ui/component.h"
#include "ui/paint.h"

namespace zentar {

struct obtn {
  // Stands for the record's widget: a repaint request of the button's own widget, empty until
  // the window exists.
  std::function<void()> cv;
  std::string text;
  bool primary = false;
  bool pressed = false;
  bool disabled = false;
  std::function<void()> onClick;  // called on a completed click, UI thread
  std::string name;               // the record's name ("connectBtn")
};

// The look a paint chose, for the painter and its tests.
struct ButtonLook {
  Color top, bottom;  // primary: the gradient; secondary: inner colour in both
  ColorRef text;
};
ButtonLook buttonLook(const obtn& b, bool hover);

// Paints the button into a widget of ctx's size (the update rectangle when the widget is 5 units
// or less either way), through the painter's image `img`, kept between paints.
void paintButtonInto(Canvas& c, const obtn& b, const PaintCtx& ctx, Image& img);
// The same with an image kept per thread.
void paintButton(Canvas& c, const obtn& b, const PaintCtx& ctx);

// A command button over its record; `followsInstall`: its disabled look follows the snapshot's
// install state (the install button).
std::unique_ptr<Component> makeButton(obtn& b, bool followsInstall);

// Mouse-down: a disabled button ignores it; otherwise the button turns pressed and repaints.
void buttonDown(obtn& b);
// Mouse-up at (x, y) in a w×h widget: the button is released and repaints; a press released
// inside (both edges inclusive) on an enabled button with a handler calls it before returning.
void buttonUp(obtn& b, int x, int y, int w, int h);

}  // namespace zentar
