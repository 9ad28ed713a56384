// The game folder's one-writer claim on its own: who is refused by whom, and a waiter that
// gets the folder once the writer lets go.
#include "install/game_write.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace zentar {
namespace {

TEST(GameWrite, ASecondWriterIsRefusedWithTheRunningOnesReason) {
  const std::vector<GameWriter> all = {GameWriter::pack, GameWriter::client, GameWriter::swap};
  for (GameWriter first : all) {
    auto held = claimGameWrite(first);
    ASSERT_TRUE(held);
    EXPECT_EQ(gameWriter(), first);
    for (GameWriter second : all) {
      auto refused = claimGameWrite(second);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error().text(), gameWriteBusy(first));
    }
    held->release();
    EXPECT_FALSE(gameWriter());
  }
  EXPECT_EQ(gameWriteBusy(GameWriter::pack), kPackInstallBusy);
  EXPECT_EQ(gameWriteBusy(GameWriter::client), kClientUpdateBusy);
  EXPECT_EQ(gameWriteBusy(GameWriter::swap), kSwapBusy);
}

TEST(GameWrite, AMovedClaimIsHeldOnceAndLetGoOnce) {
  {
    auto held = claimGameWrite(GameWriter::pack);
    ASSERT_TRUE(held);
    GameWrite moved = std::move(*held);
    EXPECT_FALSE(held->held());
    EXPECT_TRUE(moved.held());
    held->release();  // the moved-from one holds nothing
    EXPECT_EQ(gameWriter(), GameWriter::pack);
  }
  EXPECT_FALSE(gameWriter());
}

TEST(GameWrite, AWaiterGetsTheFolderWhenTheWriterLetsGo) {
  auto held = claimGameWrite(GameWriter::client);
  ASSERT_TRUE(held);
  std::promise<GameWriter> toldWaiting;
  std::promise<void> got;
  std::thread waiter([&] {
    GameWrite mine = awaitGameWrite(GameWriter::swap,
                                    [&](GameWriter running) { toldWaiting.set_value(running); });
    EXPECT_EQ(gameWriter(), GameWriter::swap);
    got.set_value();
  });
  EXPECT_EQ(toldWaiting.get_future().get(), GameWriter::client);
  auto gotFuture = got.get_future();
  // Decided by what the waiter does, not by how long it takes: it either blocks in the wait or
  // gets the folder, and only the first is right while the writer holds it.
  auto gotIt = [&] {
    return gotFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  while (gameWriteWaiters() == 0 && !gotIt()) std::this_thread::yield();
  EXPECT_EQ(gameWriteWaiters(), 1) << "the waiter got the folder while the writer held it";
  EXPECT_FALSE(gotIt());
  EXPECT_EQ(gameWriter(), GameWriter::client);
  held->release();
  gotFuture.wait();
  waiter.join();
  EXPECT_EQ(gameWriteWaiters(), 0);
  EXPECT_FALSE(gameWriter());
  // A free folder is taken without a word.
  bool told = false;
  GameWrite free = awaitGameWrite(GameWriter::pack, [&](GameWriter) { told = true; });
  EXPECT_FALSE(told);
  EXPECT_EQ(gameWriter(), GameWriter::pack);
}

}  // namespace
}  // namespace zentar
