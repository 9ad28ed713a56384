// Closing the window while an install writes into the game folder: asked first; "yes" stops the
// install, which puts the folder back, and then the window closes; "no" lets it run on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "install/folder_txn.h"
#include "install/game_write.h"
#include "platform/file.h"
#include "platform/toolkit_headless.h"
#include "ui/paint_world.h"
#include "values/tasks.h"

namespace zentar {
namespace {

// Fixture with a real MainWindow on the headless toolkit. The close question goes to a hook that
// records its text and answers with `reply`, so no dialog is needed.
class CloseDuringInstall : public testing::PaintTest {
 protected:
  void SetUp() override {
    PaintTest::SetUp();
    MainWindowHooks hooks;
    // Captures the fixture, not a copy of `reply`: a case can change the answer after the window
    // is built.
    hooks.askClose = [this](const std::string& question) {
      questions.push_back(question);
      return reply;
    };
    win = std::make_unique<MainWindow>(tk, std::move(hooks));
    Error err = win->create();
    ASSERT_FALSE(err.failed()) << err.text();
    tk.drain();
  }
  void TearDown() override {
    while (!waitTasksIdle(std::chrono::milliseconds(10))) tk.drain();
    // Runs what the last tasks queued while the window still exists; only then is it destroyed.
    tk.drain();
    win.reset();
    install::resumeFolderWrites();
    PaintTest::TearDown();
  }

  tk::HeadlessToolkit tk;
  std::unique_ptr<MainWindow> win;
  std::vector<std::string> questions;
  tk::Reply reply = tk::Reply::no;
};

TEST_F(CloseDuringInstall, AskedOnlyWhileAnInstallHoldsTheGameFolder) {
  struct Case {
    const char* name;
    // The writer that holds the folder during the close; nullopt leaves it unclaimed.
    std::optional<GameWriter> writer;
    tk::Reply reply;
    bool asked, closes, stopped;
  };
  // A closed box counts as "no". The swap holds the folder too, yet closes unasked, even with the
  // reply set to "no".
  const std::vector<Case> cases = {
      {"nothing writes", std::nullopt, tk::Reply::no, false, true, false},
      {"a pack install, no", GameWriter::pack, tk::Reply::no, true, false, false},
      {"a pack install, the box closed", GameWriter::pack, tk::Reply::cancel, true, false, false},
      {"a client update, no", GameWriter::client, tk::Reply::no, true, false, false},
      {"the launcher's own swap", GameWriter::swap, tk::Reply::no, false, true, false},
      {"a pack install, yes", GameWriter::pack, tk::Reply::yes, true, true, true},
      {"a client update, yes", GameWriter::client, tk::Reply::yes, true, true, true},
  };
  for (const auto& c : cases) {
    questions.clear();
    reply = c.reply;
    // Declared outside the `if` so the claim lasts through pressClose; it ends with the iteration,
    // freeing the folder for the next case.
    GameWrite held;
    if (c.writer) {
      auto claim = claimGameWrite(*c.writer);
      ASSERT_TRUE(claim) << c.name;
      held = std::move(*claim);
    }
    EXPECT_EQ(tk.pressClose(), c.closes) << c.name;
    EXPECT_EQ(questions, c.asked ? std::vector<std::string>{"Идёт установка — прервать и закрыть?"}
                                 : std::vector<std::string>{})
        << c.name;
    EXPECT_EQ(install::folderWritesStop().load(), c.stopped) << c.name;
    // Clears the stop request between cases; left set by the pack "yes", it would let the client
    // "yes" pass without stopping anything.
    install::resumeFolderWrites();
  }
}

}  // namespace
}  // namespace zentar
