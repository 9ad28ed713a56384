#include "app/snapshot.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ui/paint_world.h"
#include "values/state.h"

namespace zentar {
namespace {

class Snapshot : public testing::PaintTest {};

// The mods list is painted whenever the cursor moves over it, while an install's task records its
// pack in the profile: the snapshot takes the installed list under the profile's lock (the
// thread sanitizer's run sees a race otherwise), and every row keeps its name.
TEST_F(Snapshot, PacksAreTakenWhileAnInstallRecordsOne) {
  testing::setCfg(R"({"skins":[{"id":"a","name":"Первый"},{"id":"b","name":"Второй"}]})");
  std::thread install([] {
    for (int i = 0; i < 100; ++i) {
      const Error saved = changeState([i](State& s) {
        if (!s.Installed || s.Installed->size() > 20) s.Installed.emplace();
        s.Installed->push_back(i % 2 ? "a" : "pack" + std::to_string(i));
      });
      ASSERT_TRUE(saved.ok()) << saved.text();
    }
  });
  for (int i = 0; i < 300; ++i) {
    const Shown s = takeShown(part::packs);
    ASSERT_EQ(s.packs.size(), 2u);
    EXPECT_EQ(s.packs[0].name, "Первый");
    EXPECT_FALSE(s.packs[1].installed) << "only its own id marks a pack";
  }
  install.join();
  EXPECT_TRUE(takeShown(part::packs).packs[0].installed);
}

}  // namespace
}  // namespace zentar
