// The navigation bar: five equal tabs under the banner that switch the page beneath.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "platform/canvas.h"
#include "ui/component.h"
#include "ui/paint.h"

namespace zentar {

inline constexpr std::array<const char*, kPages> tabLabels{"СЕРВЕРЫ", "СКИНЫ", "ДРУЗЬЯ", "НОВОСТИ",
                                                      "НАСТРОЙКИ"};

// The bar over the snapshot's page; focusable, its arrows choose the tab.
std::unique_ptr<Component> makeNav(const ComponentEnv& env);

// Paints the bar with tab `page` active.
void navPaint(Canvas& c, const PaintCtx& ctx, int page);

// The tab under x in a bar w wide (0..kPages − 1).
int navTab(int x, int w);
// Mouse-down at x: switches to the tab under it through setPage unless it is the active one.
void navClick(int x, int w, int page, const std::function<void(int)>& setPage);

}  // namespace zentar
