// What adding a painted list with a menu takes, as a newcomer writes it: the widget's file (a
// painter over the snapshot and a factory over RowList), its node in the window tree, and its
// actions from the app. Selection, keys, scrolling a row into view, the double click's action
// and the menu come from RowList and the window; nothing else is edited.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/window_tree.h"
#include "ui/component.h"
#include "ui/headless_canvas.h"

namespace zentar {
namespace {

// ---- the widget's file: a painter over the snapshot's rows, and its factory ----

constexpr int kPitch = 30;

void paintNames(Canvas& c, const PaintCtx& ctx, const Shown& s, Image&) {
  const FontRef font = c.createFont({"Arial", 10, false});
  for (std::size_t i = 0; i < s.servers.size(); ++i) {
    const int top = static_cast<int>(i) * kPitch - ctx.scroll;
    c.text(*font, s.servers[i].name, 0, {0, top, ctx.w, kPitch}, 0);
  }
}

std::string nameLine(const rowT& r) { return r.name; }

std::unique_ptr<Component> makeNameList(const ComponentEnv& env) {
  return std::make_unique<RowList<rowT>>(
      RowListSpec<rowT>{part::servers, tk::Cursor::hand, kPitch, &Shown::servers,
                        &Shown::selServer, nameLine, paintNames},
      env.list);
}

// ---- what the app hands it: its actions ----

struct Picked {
  int selected = 0;
  std::vector<int> activated;
  std::vector<std::string> chosen;
};

ListActions nameActions(Picked& p) {
  ListActions a;
  a.select = [&p](int row) { p.selected = row; };
  a.activate = [&p](int row) { p.activated.push_back(row); };
  a.menu = [](int row) -> std::vector<tk::MenuItem> {
    return {{"Подключиться", true}, {"Скопировать имя", row != 0}};
  };
  a.chosen = [&p](int row, int k) {
    p.chosen.push_back(std::to_string(row) + ":" + std::to_string(k));
  };
  return a;
}

TEST(NewListExample, ItsFileItsNodeAndItsActionsAreAllItTakes) {
  // ---- its node in the window tree ----
  Node node;
  node.kind = NodeKind::painted;
  node.name = "nameList";
  node.make = makeNameList;
  node.limits = {0, 90, ui::kUnlimited, 90};
  EXPECT_EQ(layoutBox(node, 0).name, "nameList");

  Picked picked;
  std::unique_ptr<Component> list = node.make(ComponentEnv{nullptr, {}, nameActions(picked)});
  Shown s;
  for (const char* n : {"Альфа", "Бета", "Гамма", "Дельта", "Эпсилон"}) {
    rowT r;
    r.name = n;
    s.servers.push_back(r);
  }
  ASSERT_TRUE(list->focusable());
  EXPECT_EQ(list->needs(), part::servers);
  EXPECT_EQ(list->accessible(s), "> Альфа\nБета\nГамма\nДельта\nЭпсилон");

  // A press selects the row under it through the app's action.
  int scroll = 0;
  Press p;
  p.h = 90;
  p.shown = &s;
  p.setScroll = [&scroll](int units) { scroll = units; };
  p.y = 65;
  list->press(p);
  EXPECT_EQ(picked.selected, 2);

  // End moves to the last row and scrolls it into view; Enter activates the selected row.
  s.selServer = picked.selected;
  tk::Event end;
  end.type = tk::Event::Type::key;
  end.key = tk::Key::end;
  EXPECT_TRUE(list->key(end, p));
  EXPECT_EQ(picked.selected, 4);
  EXPECT_EQ(scroll, 5 * kPitch - 90);
  s.selServer = picked.selected;
  tk::Event enter = end;
  enter.key = tk::Key::enter;
  EXPECT_TRUE(list->key(enter, p));
  EXPECT_EQ(picked.activated, std::vector<int>{4});

  // The menu is the app's: its lines for a row, and what the chosen one does.
  const ListActions* a = list->listActions();
  ASSERT_NE(a, nullptr);
  const std::vector<tk::MenuItem> items = a->menu(0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[1].enabled);
  a->chosen(3, 1);
  EXPECT_EQ(picked.chosen, std::vector<std::string>{"3:1"});

  // It paints from the snapshot alone.
  HeadlessCanvas canvas(200, 90, 96);
  PaintCtx ctx;
  ctx.w = 200;
  ctx.h = 90;
  ctx.scroll = scroll;
  list->paint(canvas, ctx, s);
  EXPECT_FALSE(canvas.takeError().failed());
  EXPECT_EQ(canvas.texts().back().str, "Эпсилон");
}

}  // namespace
}  // namespace zentar
