// The swap keeps the launcher it replaces, for real under Windows: after each successful swap the
// previous build lies beside the launcher as zentar.old.exe, one generation only, so a player
// can go back to it by hand after a bad update.
#include <gtest/gtest.h>

#include <string>

#include "install/self_update.h"
#include "platform/file.h"
#include "support/fake_game.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::writeTestFile;

TEST(SwapKeepWin, EachSwapKeepsTheBuildItReplacedOneGenerationOnly) {
  testing::TempDir dir;
  const std::string selfDir = joinPath(dir.path(), "Лаунчер");
  const std::string tmpDir = joinPath(dir.path(), "Временные");
  ASSERT_FALSE(makeDir(selfDir).failed());
  ASSERT_FALSE(makeDir(tmpDir).failed());
  const std::string game = readTestFile(testing::fakeGamePath());
  ASSERT_FALSE(game.empty());
  const std::string self = joinPath(selfDir, "zentar.exe");
  const std::string old = joinPath(selfDir, kSwapOldName);
  const std::string newPath = joinPath(tmpDir, "zentar_new.exe");
  const std::string script = joinPath(tmpDir, "zentar_update.cmd");
  writeTestFile(self, game);
  // Builds told apart by bytes after the image, which the loader ignores.
  const std::string builds[] = {game + "second build", game + "third build"};
  std::string before = game;
  std::size_t starts = 0;
  for (const std::string& build : builds) {
    SCOPED_TRACE(build.substr(game.size()));
    writeTestFile(newPath, build);
    ASSERT_FALSE(writeSwapScript(script, newPath, self).failed());
    Error err = startSwapScript(script);
    ASSERT_FALSE(err.failed()) << err.text();
    // The restarted launcher leaves its record beside itself (a guard against a hang).
    ASSERT_EQ(testing::waitGameRecords(selfDir, ++starts).size(), starts)
        << "the script did not start the launcher";
    EXPECT_EQ(readTestFile(self), build);
    EXPECT_EQ(readTestFile(old), before) << "the replaced build is kept beside the launcher";
    EXPECT_FALSE(fileExists(newPath));
    EXPECT_FALSE(swapFailure(tmpDir));
    before = build;
  }
}

}  // namespace
}  // namespace zentar
