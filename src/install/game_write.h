// One writer at a time in the game folder: a pack install, a client update, or the launcher's
// end for its swap. Whoever writes into the game folder holds a GameWrite for the whole time.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

namespace zentar {

enum class GameWriter { pack, client, swap };

// A held claim on the game folder. Movable; it lets go when destroyed or released. A default
// one holds nothing.
class GameWrite {
 public:
  GameWrite() = default;
  GameWrite(GameWrite&& o) noexcept : held_(o.held_) { o.held_ = false; }
  GameWrite& operator=(GameWrite&& o) noexcept;
  GameWrite(const GameWrite&) = delete;
  GameWrite& operator=(const GameWrite&) = delete;
  ~GameWrite() { release(); }

  bool held() const { return held_; }
  void release();

 private:
  friend Result<GameWrite> claimGameWrite(GameWriter who);
  friend GameWrite awaitGameWrite(GameWriter who,
                                  const std::function<void(GameWriter running)>& waiting);
  explicit GameWrite(bool held) : held_(held) {}
  bool held_ = false;
};

// Claims the game folder at once, or fails with gameWriteBusy() of the writer that holds it.
// Commands claim on the UI thread before they touch the progress bar or a button, so that a
// refused one leaves the running task's look alone.
Result<GameWrite> claimGameWrite(GameWriter who);

// Claims the game folder, first waiting for the writer that holds it to finish. `waiting` is
// called once, before the wait, with that writer (not at all when the folder is free).
GameWrite awaitGameWrite(GameWriter who,
                         const std::function<void(GameWriter running)>& waiting = {});

// The writer that holds the game folder now, if any.
std::optional<GameWriter> gameWriter();

// How many awaitGameWrite calls are blocked now, waiting for the folder to be let go.
int gameWriteWaiters();

// Why another writer cannot start while `running` holds the game folder (Russian, no prefix):
// "идёт установка пака — дождитесь её окончания", kClientUpdateBusy, or "лаунчер
// перезапускается для обновления".
std::string gameWriteBusy(GameWriter running);

inline constexpr const char* kClientUpdateBusy =
    "обновление клиента уже идёт — дождитесь его окончания";
inline constexpr const char* kPackInstallBusy = "идёт установка пака — дождитесь её окончания";
inline constexpr const char* kSwapBusy = "лаунчер перезапускается для обновления";

}  // namespace zentar
