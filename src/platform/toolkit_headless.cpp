// The headless toolkit: the window's widgets as records in memory, the UI queue as a deque.
#include "platform/toolkit_headless.h"

#include <algorithm>
#include <exception>
#include <set>

namespace zentar::tk {

namespace {

// Editor kinds keep their text in the form toEditorText gives; create, setText and text must all
// use this same test, or a text would be converted on one way only.
bool isEditor(Kind k) { return k == Kind::lineEdit || k == Kind::textEdit; }

}  // namespace

HeadlessToolkit::HeadlessToolkit(int dpi) : dpi_(dpi) {}

// Null for an unknown id and for 0, since create refuses ids below 1; callers that give 0 a
// meaning (the window itself) test for it first.
HeadlessToolkit::W* HeadlessToolkit::find(WidgetId id) {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : &it->second;
}

// Runs a callback and hands what it throws to spec_.panic as text, so a failing handler does not
// stop the loops in drain and elapse. With no panic handler set the exception is dropped.
void HeadlessToolkit::guard(const std::function<void()>& fn) {
  std::string what;
  try {
    fn();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "неизвестное исключение";
  }
  if (spec_.panic) spec_.panic(what);
}

// The whole list is checked before any member changes, so after a refused spec the toolkit is as
// it was and create can be called again.
Error HeadlessToolkit::create(WindowSpec spec) {
  if (created_) return Error::of("окно уже создано");
  std::set<WidgetId> seen;
  for (const WidgetSpec& w : spec.widgets) {
    if (w.id <= 0) return Error::of("виджет " + w.name + ": идентификатор должен быть больше 0");
    if (seen.count(w.id)) return Error::of("виджет " + w.name + ": идентификатор уже занят");
    if (w.parent != 0) {
      auto p = std::find_if(spec.widgets.begin(), spec.widgets.end(),
                            [&](const WidgetSpec& o) { return o.id == w.parent; });
      // The test of seen comes first: it proves the parent stands earlier in the list, so p is a
      // real element when it is dereferenced. A child listed before its panel is refused here,
      // though find_if finds the panel.
      if (!seen.count(w.parent) || p->kind != Kind::panel) {
        return Error::of("виджет " + w.name + ": родитель должен быть панелью, созданной раньше");
      }
    }
    seen.insert(w.id);
  }
  spec_ = std::move(spec);
  for (const WidgetSpec& w : spec_.widgets) {
    W rec;
    rec.spec = w;
    rec.visible = w.visible;
    rec.text = isEditor(w.kind) ? toEditorText(w.text) : w.text;
    widgets_.emplace(w.id, std::move(rec));
  }
  w_ = std::max(spec_.w, spec_.minW);
  h_ = std::max(spec_.h, spec_.minH);
  // Set before the first layout, so that a layout callback that calls addTray finds the window
  // created.
  created_ = true;
  if (spec_.layout) guard([&] { spec_.layout(w_, h_); });
  return {};
}

// Placing a widget where it already is does not count, so moves() tells how often a layout really
// changed it.
void HeadlessToolkit::place(WidgetId id, Rect r) {
  W* w = find(id);
  if (!w || w->r == r) return;
  w->r = r;
  ++w->moves;
}

Rect HeadlessToolkit::rect(WidgetId id) {
  if (id == 0) return {0, 0, w_, h_};
  W* w = find(id);
  return w ? w->r : Rect{};
}

void HeadlessToolkit::setVisible(WidgetId id, bool visible) {
  if (W* w = find(id)) w->visible = visible;
}

bool HeadlessToolkit::visible(WidgetId id) {
  W* w = find(id);
  return w && w->visible;
}

// The card's text can be changed only while the card is shown; otherwise the new text is dropped.
void HeadlessToolkit::setText(WidgetId id, const std::string& utf8) {
  if (id == kPopupId) {
    if (popup_) popup_->text = utf8;
    return;
  }
  if (W* w = find(id)) w->text = isEditor(w->spec.kind) ? toEditorText(utf8) : utf8;
}

std::string HeadlessToolkit::text(WidgetId id) {
  if (id == 0) return spec_.title;
  if (id == kPopupId) return popup_ ? popup_->text : std::string();
  W* w = find(id);
  if (!w) return {};
  return isEditor(w->spec.kind) ? fromEditorText(w->text) : w->text;
}

std::string HeadlessToolkit::rawText(WidgetId id) {
  W* w = find(id);
  return w ? w->text : std::string();
}

// Counts under the queue's lock, for ids without a widget too: setDpi counts its repaint on 0.
void HeadlessToolkit::repaint(WidgetId id) {
  std::lock_guard lock(m_);
  ++repaints_[id];
}

void HeadlessToolkit::post(std::function<void()> fn) {
  {
    std::lock_guard lock(m_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void HeadlessToolkit::focus(WidgetId id) {
  if (id == 0 || find(id)) focused_ = id;
}

WidgetId HeadlessToolkit::focused() { return focused_; }

int HeadlessToolkit::dpi() { return dpi_; }
int HeadlessToolkit::clientW() { return w_; }
int HeadlessToolkit::clientH() { return h_; }

void HeadlessToolkit::show() { shown_ = true; }

Error HeadlessToolkit::addTray(TraySpec spec) {
  if (!created_) return Error::of("нет окна для значка");
  tray_ = std::move(spec);
  return {};
}

void HeadlessToolkit::onHanded(std::function<void(const std::string&)> fn) {
  handed_ = std::move(fn);
}

// Goes through the queue, so the handler is looked up when the task runs: one set by onHanded
// after this call still gets the text. A text above kHandedMax bytes is dropped whole.
void HeadlessToolkit::handIn(const std::string& text) {
  if (text.size() > kHandedMax) return;
  post([this, text] {
    if (handed_) handed_(text);
  });
}

void HeadlessToolkit::clickTray() {
  if (tray_ && tray_->onClick) guard(tray_->onClick);
}

void HeadlessToolkit::run() {
  for (;;) {
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      // Closing waits for an empty queue, so tasks posted before close() still run. The flag is
      // cleared on the way out, which lets run() be called again.
      if (closing_ && queue_.empty()) {
        closing_ = false;
        return;
      }
    }
    drain();
  }
}

void HeadlessToolkit::close() {
  {
    std::lock_guard lock(m_);
    closing_ = true;
  }
  cv_.notify_all();
}

bool HeadlessToolkit::pressClose() {
  if (spec_.closing && !spec_.closing()) return false;
  close();
  return true;
}

// Takes one task at a time and runs it outside the lock, because the task may itself call post or
// repaint, which lock m_. Tasks posted meanwhile run in this same call and are counted, as are
// those that throw.
int HeadlessToolkit::drain() {
  int ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    guard(fn);
    ++ran;
  }
}

// Waits for the first task only; close() does not end the wait, as the condition looks at the
// queue alone. Returns 0 when the limit passes with nothing posted.
int HeadlessToolkit::drainWait(std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, limit, [this] { return !queue_.empty(); });
  }
  return drain();
}

int HeadlessToolkit::repaints(WidgetId id) {
  std::lock_guard lock(m_);
  auto it = repaints_.find(id);
  return it == repaints_.end() ? 0 : it->second;
}

int HeadlessToolkit::moves(WidgetId id) {
  W* w = find(id);
  return w ? w->moves : 0;
}

void HeadlessToolkit::inject(WidgetId id, const Event& e) {
  W* w = find(id);
  if (!w) return;
  // A press moves the focus to a widget that takes it, before the widget hears of the press.
  if (e.type == Event::Type::press && w->spec.focusable) focused_ = id;
  // A right button released over a widget asks for its context menu, as on Windows.
  const bool menu = e.type == Event::Type::release && e.button == 2;
  if (!w->spec.input) return;
  auto input = w->spec.input;
  guard([&] { input(e); });
  if (menu) {
    Event m;
    m.type = Event::Type::menu;
    m.x = e.x;
    m.y = e.y;
    guard([&] { input(m); });
  }
}

// The menu keys are taken first and never reach spec_.key, even when no painted widget has the
// focus. Other keys go to spec_.key, then to the focused painted widget; the result is false even
// if that widget got the key. If spec_.key throws, handled stays false and the widget still hears
// it.
bool HeadlessToolkit::key(const Event& e) {
  // Shift+F10 and the menu key ask the focused widget for its context menu.
  if (e.type == Event::Type::key &&
      (e.key == Key::apps || (e.key == Key::f10 && e.shift && !e.ctrl))) {
    if (W* w = find(focused_); w && w->spec.kind == Kind::painted && w->spec.input) {
      Event m;
      m.type = Event::Type::menu;
      m.x = m.y = -1;
      m.keyboard = true;
      auto input = w->spec.input;
      guard([&] { input(m); });
    }
    return true;
  }
  bool handled = false;
  if (spec_.key) guard([&] { handled = spec_.key(e); });
  if (handled) return true;
  if (W* w = find(focused_); w && w->spec.kind == Kind::painted && w->spec.input) {
    auto input = w->spec.input;
    guard([&] { input(e); });
  }
  return false;
}

void HeadlessToolkit::resize(int w, int h) {
  w_ = std::max(w, spec_.minW);
  h_ = std::max(h, spec_.minH);
  if (spec_.layout) guard([&] { spec_.layout(w_, h_); });
}

// The client size in w_ and h_ stays the same; only the layout runs again, now seeing the new
// dpi().
void HeadlessToolkit::setDpi(int dpi) {
  dpi_ = dpi;
  if (spec_.layout) guard([&] { spec_.layout(w_, h_); });
  repaint(0);
}

Error HeadlessToolkit::paint(WidgetId id, Canvas& c) {
  W* w = find(id);
  if (!w || w->spec.kind != Kind::painted || !w->spec.paint) {
    return Error::of("виджет " + std::to_string(id) + " не рисуется программой");
  }
  // The area to paint is the whole widget in its own coordinates: one of 200 × 50 placed at (10,
  // 20) gets {0, 0, 200, 50}.
  PaintRequest req{w->r.w, w->r.h, {0, 0, w->r.w, w->r.h}};
  auto painter = w->spec.paint;
  guard([&] { painter(c, req); });
  return {};
}

int HeadlessToolkit::popupMenu(WidgetId id, int x, int y, const std::vector<MenuItem>& items) {
  // Recorded before the answer is sought, so a menu nobody answers is kept too.
  menus_.push_back(Menu{id, x, y, items});
  if (!answer_) return -1;
  const int k = answer_(menus_.back());
  // A separator or a disabled item cannot be chosen.
  if (k < 0 || k >= static_cast<int>(items.size())) return -1;
  const MenuItem& m = items[static_cast<std::size_t>(k)];
  return m.text.empty() || !m.enabled ? -1 : k;
}

void HeadlessToolkit::answerMenus(std::function<int(const Menu&)> answer) {
  answer_ = std::move(answer);
}

Error HeadlessToolkit::setClipboard(const std::string& utf8) {
  clipboard_ = utf8;
  return {};
}

std::optional<std::string> HeadlessToolkit::askPassword(const std::string& title,
                                                        const std::string& prompt) {
  passwordAsks_.push_back(PasswordAsk{title, prompt});
  if (!passwordAnswer_) return std::nullopt;
  // The answerer may ask again or close the window: it works on a copy of the request.
  const PasswordAsk ask = passwordAsks_.back();
  auto answer = passwordAnswer_;
  std::optional<std::string> typed;
  // If the answerer throws, typed stays empty and the caller sees the same result as a cancelled
  // dialog.
  guard([&] { typed = answer(ask); });
  return typed;
}

void HeadlessToolkit::answerPasswords(
    std::function<std::optional<std::string>(const PasswordAsk&)> answer) {
  passwordAnswer_ = std::move(answer);
}

void HeadlessToolkit::showPopup(Rect r, PopupSpec spec) {
  // Copied before spec is moved from; setText then changes this copy and leaves the spec's own
  // text alone.
  std::string text = spec.text;
  popup_ = Popup{r, std::move(spec), std::move(text)};
}

void HeadlessToolkit::hidePopup() { popup_.reset(); }

ScreenArea HeadlessToolkit::screenAround(Rect) {
  // The work area is turned from screen to window coordinates: with the window at (100, 50), a
  // work area of {0, 0, 1920, 1080} becomes {-100, -50, 1920, 1080}.
  return {{0, 0, w_, h_}, {work_.x - screenX_, work_.y - screenY_, work_.w, work_.h}};
}

void HeadlessToolkit::setScreen(int x, int y, Rect work) {
  screenX_ = x;
  screenY_ = y;
  work_ = work;
}

Error HeadlessToolkit::paintPopup(Canvas& c) {
  if (!popup_ || !popup_->spec.paint) return Error::of("карточка не показана");
  PaintRequest req{popup_->r.w, popup_->r.h, {0, 0, popup_->r.w, popup_->r.h}};
  auto painter = popup_->spec.paint;
  guard([&] { painter(c, req); });
  return {};
}

void HeadlessToolkit::injectPopup(const Event& e) {
  if (!popup_ || !popup_->spec.input) return;
  auto input = popup_->spec.input;
  guard([&] { input(e); });
}

// Timers run on clock_, which elapse alone moves, so even a delay of 0 or less waits for the next
// elapse.
int HeadlessToolkit::after(int ms, std::function<void()> fn) {
  const int handle = nextTimer_++;
  timers_.push_back(Timer{clock_ + std::max(ms, 0), handle, std::move(fn)});
  return handle;
}

void HeadlessToolkit::cancel(int handle) {
  std::erase_if(timers_, [&](const Timer& t) { return t.handle == handle; });
}

// Runs due timers in order of time, then of creation. If a 10 ms timer sets another 10 ms one each
// time it fires, elapse(25) from 0 runs it at 10 and 20, returns 2 and leaves the one due at 30.
int HeadlessToolkit::elapse(int ms) {
  const long long until = clock_ + std::max(ms, 0);
  int ran = 0;
  for (;;) {
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.handle < b.handle;
    });
    if (next == timers_.end() || next->due > until) break;
    // The clock stands at the timer's own time while it runs, so an after() inside counts from
    // there and not from the end of the step.
    clock_ = next->due;
    // Moved out and erased before the call: the callback may add or cancel timers, which would
    // invalidate next.
    std::function<void()> fn = std::move(next->fn);
    timers_.erase(next);
    guard(fn);
    ++ran;
  }
  clock_ = until;
  return ran;
}

const WidgetSpec* HeadlessToolkit::spec(WidgetId id) {
  W* w = find(id);
  return w ? &w->spec : nullptr;
}

}  // namespace zentar::tk
