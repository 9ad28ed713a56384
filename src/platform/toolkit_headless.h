// The toolkit without a screen: widgets in memory with their rectangles, visibility, texts and
// focus, a UI queue that the caller drains, and input injected as plain events. Tests and
// previews build the real window on it.
//
// It keeps the Win32 toolkit's rules where a caller can see them: editors store a lone line feed
// as CR LF (rawText shows the stored form), moves to the same rectangle are skipped, the minimum
// client size holds, and every callback runs behind the same guard (an escaping C++ exception
// becomes a call of WindowSpec::panic, after which the toolkit carries on). No drawing happens
// by itself: paint() calls a widget's painter on a canvas the caller passes.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <chrono>
#include <optional>
#include <vector>

#include "platform/toolkit.h"

namespace zentar::tk {

class HeadlessToolkit final : public Toolkit {
 public:
  explicit HeadlessToolkit(int dpi = 96);

  Error create(WindowSpec spec) override;
  void place(WidgetId id, Rect r) override;
  Rect rect(WidgetId id) override;
  void setVisible(WidgetId id, bool visible) override;
  // The widget's own flag, as the Win32 window style says it (panels around it do not count).
  bool visible(WidgetId id) override;
  void setText(WidgetId id, const std::string& utf8) override;
  std::string text(WidgetId id) override;
  void repaint(WidgetId id) override;
  void post(std::function<void()> fn) override;
  void focus(WidgetId id) override;
  WidgetId focused() override;
  int dpi() override;
  int clientW() override;
  int clientH() override;
  void show() override;
  Error addTray(TraySpec spec) override;
  // Runs the posted functions as they come until close() is called (from a posted function or
  // another thread).
  void run() override;
  void* native() override { return nullptr; }
  void onHanded(std::function<void(const std::string&)> fn) override;
  // Asks the answerer set by answerMenus (none: every menu is dismissed, −1).
  int popupMenu(WidgetId id, int x, int y, const std::vector<MenuItem>& items) override;
  Error setClipboard(const std::string& utf8) override;
  void showPopup(Rect r, PopupSpec spec) override;
  void hidePopup() override;
  bool popupShown() override { return popup_.has_value(); }
  // The window and work area as set by setScreen.
  ScreenArea screenAround(Rect r) override;
  // Asks the answerer set by answerPasswords (none: every dialog is cancelled).
  std::optional<std::string> askPassword(const std::string& title,
                                         const std::string& prompt) override;
  // Pending functions wait on the toolkit's own clock, which only elapse() moves.
  int after(int ms, std::function<void()> fn) override;
  void cancel(int handle) override;

  // ---- the test side ----
  // A context menu as shown: the widget, where, its items.
  struct Menu {
    WidgetId id = 0;
    int x = 0, y = 0;
    std::vector<MenuItem> items;
  };
  // Who chooses in the menus from now on: given the menu, the index chosen or −1.
  void answerMenus(std::function<int(const Menu&)> answer);
  // The menus shown so far, oldest first.
  const std::vector<Menu>& menus() const { return menus_; }
  // A password dialog as shown: its title and prompt (never what was typed).
  struct PasswordAsk {
    std::string title, prompt;
  };
  // Who answers the password dialogs from now on: given the dialog, the text typed and confirmed,
  // or nothing for Cancel.
  void answerPasswords(std::function<std::optional<std::string>(const PasswordAsk&)> answer);
  // The password dialogs shown so far, oldest first.
  const std::vector<PasswordAsk>& passwordAsks() const { return passwordAsks_; }
  // What the clipboard holds.
  const std::string& clipboard() const { return clipboard_; }
  // Where the window stands: its client area's top-left corner at (x, y) and the monitor's work
  // area, screen units (the headless window has no frame). At first the client area is at
  // (460, 180) on a 1920 × 1040 work area.
  void setScreen(int x, int y, Rect work);
  // The popup's rectangle as last shown (units, the window's client coordinates).
  Rect popupRect() const { return popup_ ? popup_->r : Rect{}; }
  // Calls the popup's painter at its size; an error when no popup is shown.
  Error paintPopup(Canvas& c);
  // The mouse over the popup: an event for its input handler.
  void injectPopup(const Event& e);
  // Moves the clock by `ms` and runs, in order of their time, the functions of `after` that are
  // then due (and those they start that are due by then). Returns how many ran.
  int elapse(int ms);
  // Functions of `after` still waiting.
  int pending() const { return static_cast<int>(timers_.size()); }
  // Runs the queued functions here, in order, including those they queue themselves. Returns how
  // many ran.
  int drain();
  // Waits up to `limit` for something to be queued, then drains. Returns how many ran.
  int drainWait(std::chrono::milliseconds limit);
  // Repaint requests of a widget so far (0: the whole window's).
  int repaints(WidgetId id);
  // Moves that changed a widget's rectangle so far.
  int moves(WidgetId id);
  // An event for a painted widget's input handler, through the guard. A press focuses a
  // focusable widget first, as a click does on Windows.
  void inject(WidgetId id, const Event& e);
  // A key as the window gets it: the window's key hook first; when it does not handle the key,
  // the focused painted widget's input. Returns whether the hook handled it.
  bool key(const Event& e);
  // The user resizes the client area (units); kept at least at the minimum size. Calls layout.
  void resize(int w, int h);
  // The window moves to a monitor of another DPI: re-layout and a repaint of everything.
  void setDpi(int dpi);
  // Calls a painted widget's painter at its size, the whole widget as the update rectangle. An
  // error when the widget is not a painted one.
  Error paint(WidgetId id, Canvas& c);
  // The stored text as the native control would hold it (CR LF in editors).
  std::string rawText(WidgetId id);
  const WidgetSpec* spec(WidgetId id);
  bool created() const { return created_; }
  bool shown() const { return shown_; }
  // The notification icon as added; nullptr when none was.
  const TraySpec* tray() const { return tray_ ? &*tray_ : nullptr; }
  // A mouse button released over the notification icon.
  void clickTray();
  // Another start of the program hands over a text: the receiver is called on the UI queue, as
  // the Win32 toolkit does, when the text is not too long.
  void handIn(const std::string& text);
  // The user closes the window: run() returns.
  void close();
  // The player presses the close box: asks the window's `closing` as the Win32 toolkit does,
  // then closes unless it said no; true when it closed. UI thread.
  bool pressClose();
  const std::string& title() const { return spec_.title; }

 private:
  struct W {
    WidgetSpec spec;
    Rect r;
    bool visible = true;
    std::string text;
    int moves = 0;
  };
  // Runs fn behind the dispatch boundary.
  void guard(const std::function<void()>& fn);
  W* find(WidgetId id);

  WindowSpec spec_;
  std::map<WidgetId, W> widgets_;
  bool created_ = false, shown_ = false;
  int dpi_;
  int w_ = 0, h_ = 0;
  WidgetId focused_ = 0;
  std::optional<TraySpec> tray_;
  std::function<void(const std::string&)> handed_;
  std::function<int(const Menu&)> answer_;
  std::vector<Menu> menus_;
  std::function<std::optional<std::string>(const PasswordAsk&)> passwordAnswer_;
  std::vector<PasswordAsk> passwordAsks_;
  std::string clipboard_;
  struct Popup {
    Rect r;
    PopupSpec spec;
    std::string text;
  };
  std::optional<Popup> popup_;
  int screenX_ = 460, screenY_ = 180;
  Rect work_{0, 0, 1920, 1040};
  struct Timer {
    long long due = 0;
    int handle = 0;
    std::function<void()> fn;
  };
  std::vector<Timer> timers_;
  long long clock_ = 0;
  int nextTimer_ = 1;

  std::mutex m_;  // guards what other threads reach: the queue, the counters, the closing flag
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::map<WidgetId, int> repaints_;
  bool closing_ = false;
};

}  // namespace zentar::tk
