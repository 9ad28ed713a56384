// A pack install and a client update whose archive is damaged part-way, end to end against the
// local web service: the game folder stays byte for byte as it was, the profile keeps its
// record, and the progress bar goes back to 0.
#include <gtest/gtest.h>

#include <string>

#include "install/client_update.h"
#include "install/install_world.h"
#include "install/packs.h"
#include "install/tree_snapshot.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

using testing::makeZip;
using testing::writeTestFile;

class InstallRollback : public testing::InstallWorld {
 protected:
  // A client build whose second entry is damaged (its data ends before its declared size).
  std::string damaged() {
    return makeZip({{.name = "cl_dlls/client.dll", .data = "new client"},
                    {.name = "resource/GameMenu.res", .data = "menu", .size = 40},
                    {.name = "userconfig.cfg", .data = "pack"}});
  }
  void fill() {
    ASSERT_FALSE(makeDir(cstrike("cl_dlls")).failed());
    writeTestFile(cstrike("cl_dlls/client.dll"), "old client");
    writeTestFile(cstrike("userconfig.cfg"), "bind x jump");
  }
};

TEST_F(InstallRollback, DamagedClientBuildLeavesTheFolderAndTheVersion) {
  fill();
  ASSERT_FALSE(changeState([](State& s) { s.ClientVersion = "1.0"; }).failed());
  serve("/client/build.zip", damaged());
  putCfg({{"client", {{"url", "/client/build.zip"}, {"version", "2.0"}}}});
  const auto before = testing::snapshot(game);
  auto v = updateClient();
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().text(), "resource/GameMenu.res: размер данных не совпадает");
  EXPECT_EQ(testing::snapshot(game), before);
  EXPECT_EQ(stateCopy().ClientVersion, "1.0");
  EXPECT_EQ(currentProgress(), 0.0);
}

TEST_F(InstallRollback, DamagedPackLeavesTheFolderAndTheList) {
  fill();
  serve("/packs/p.zip", damaged());
  putCfg({{"skins", {{{"id", "p"}, {"url", "/packs/p.zip"}, {"type", "cfg"}}}}});
  const auto before = testing::snapshot(game);
  Error e = installPack("p");
  ASSERT_TRUE(e.failed());
  EXPECT_EQ(e.text(), "resource/GameMenu.res: размер данных не совпадает");
  EXPECT_EQ(testing::snapshot(game), before);
  EXPECT_FALSE(stateCopy().Installed && !stateCopy().Installed->empty());
  EXPECT_EQ(currentProgress(), 0.0);
}

}  // namespace
}  // namespace zentar
