/*
 * Keeps one process-wide holder behind a mutex. A claim records the holder and returns a held
 * token; releasing or destroying that token clears the holder and wakes blocked claims.
 */
#include "install/game_write.h"

#include <condition_variable>
#include <mutex>

namespace zentar {

namespace {

std::mutex gateMu;
std::condition_variable gateFree;
std::optional<GameWriter> holder;
int waiters = 0;  // claims blocked in awaitGameWrite

}  // namespace

GameWrite& GameWrite::operator=(GameWrite&& o) noexcept {
  // Without this test, a self-move would release the claim.
  if (this != &o) {
    release();
    held_ = o.held_;
    o.held_ = false;
  }
  return *this;
}

void GameWrite::release() {
  if (!held_) return;
  // Cleared first, so the destructor after an explicit release() cannot drop a claim another
  // writer has since taken.
  held_ = false;
  {
    std::lock_guard lock(gateMu);
    holder.reset();
  }
  gateFree.notify_all();
}

Result<GameWrite> claimGameWrite(GameWriter who) {
  std::lock_guard lock(gateMu);
  if (holder) return Error::of(gameWriteBusy(*holder));
  holder = who;
  return GameWrite(true);
}

GameWrite awaitGameWrite(GameWriter who, const std::function<void(GameWriter running)>& waiting) {
  std::unique_lock lock(gateMu);
  if (holder && waiting) {
    const GameWriter running = *holder;
    // The callback may report on the status line; it must not run under the gate's lock.
    lock.unlock();
    waiting(running);
    lock.lock();
  }
  ++waiters;
  // The holder may have changed while the callback ran unlocked, so it is tested afresh; of
  // several woken claims one wins, in no set order.
  gateFree.wait(lock, [] { return !holder; });
  --waiters;
  holder = who;
  return GameWrite(true);
}

std::optional<GameWriter> gameWriter() {
  std::lock_guard lock(gateMu);
  return holder;
}

int gameWriteWaiters() {
  std::lock_guard lock(gateMu);
  return waiters;
}

std::string gameWriteBusy(GameWriter running) {
  switch (running) {
    case GameWriter::pack:
      return kPackInstallBusy;
    case GameWriter::client:
      return kClientUpdateBusy;
    case GameWriter::swap:
      return kSwapBusy;
  }
  return kSwapBusy;
}

}  // namespace zentar
