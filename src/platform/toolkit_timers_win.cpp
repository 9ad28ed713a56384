// The Win32 toolkit's one-shot timers (Timers: window timers named by their handles) and
// double-click counting (clickCount).
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/toolkit_win_internal.h"

namespace zentar::tk {

int Timers::add(HWND h, int ms, std::function<void()> fn, std::uint64_t now) {
  // The next handle not in use; after INT_MAX it starts again at 1.
  int handle = next_;
  while (pending_.count(handle)) handle = handle == INT_MAX ? 1 : handle + 1;
  next_ = handle == INT_MAX ? 1 : handle + 1;
  ms = std::max(ms, 0);
  // Below USER_TIMER_MINIMUM the system waits that long anyway.
  if (h && fn && SetTimer(h, static_cast<UINT_PTR>(handle), static_cast<UINT>(ms), nullptr)) {
    pending_[handle] = Pending{now + static_cast<std::uint64_t>(ms), std::move(fn)};
  }
  return handle;
}

void Timers::cancel(HWND h, int handle) {
  auto it = pending_.find(handle);
  if (it == pending_.end()) return;
  // A WM_TIMER already in the queue stays there; it finds the handle gone.
  if (h) KillTimer(h, static_cast<UINT_PTR>(handle));
  pending_.erase(it);
}

std::vector<int> Timers::due(HWND, UINT_PTR id, std::uint64_t now) {
  // The system gives no order among timers that are all due (it picks one per WM_TIMER), so the
  // ones due together run here in the order of their times.
  std::vector<std::pair<std::uint64_t, int>> order;
  for (const auto& [handle, p] : pending_) {
    if (p.due <= now || static_cast<UINT_PTR>(handle) == id) order.emplace_back(p.due, handle);
  }
  std::sort(order.begin(), order.end());
  std::vector<int> out;
  out.reserve(order.size());
  for (const auto& o : order) out.push_back(o.second);
  return out;
}

std::function<void()> Timers::take(HWND h, int handle) {
  auto it = pending_.find(handle);
  if (it == pending_.end()) return {};
  if (h) KillTimer(h, static_cast<UINT_PTR>(handle));
  std::function<void()> fn = std::move(it->second.fn);
  pending_.erase(it);
  return fn;
}

int clickCount(const ButtonPress& prev, const ButtonPress& now, UINT dblTime, int cx,
               int cy) {
  if (prev.clicks != 1 || prev.window != now.window || prev.button != now.button) return 1;
  // DWORD arithmetic: right across the tick count's wrap after 49.7 days.
  if (static_cast<DWORD>(now.time - prev.time) > dblTime) return 1;
  if (std::abs(now.at.x - prev.at.x) > cx / 2 || std::abs(now.at.y - prev.at.y) > cy / 2) return 1;
  return 2;
}

}  // namespace zentar::tk
