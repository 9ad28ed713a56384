#include "app/self_update_command.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "install/game_write.h"
#include "platform/shell.h"
#include "values/status.h"
#include "values/tasks.h"

namespace zentar {

namespace {

std::string waitingText(GameWriter running) {
  return running == GameWriter::client ? "Обновление скачано — жду окончания обновления клиента…"
                                       : "Обновление скачано — жду окончания установки пака…";
}

}  // namespace

// _Exit rather than exit: other tasks may be running, and destructors of process-wide values
// under their feet would be worse than ending them. The profile is always saved whole
// (atomically), and the game folder is held for the swap, so no writer is cut off mid-file.
// The process ends through the toolkit, which takes the notification icon away first.
void endForSwap() {
  // The command holds the game folder already (a no-op then); anyone else ending for the swap
  // waits here for a running pack install or client update to finish and record itself.
  static GameWrite held;
  if (gameWriter() != GameWriter::swap) held = awaitGameWrite(GameWriter::swap);
  tk::endProcess(0);
}

void selfUpdateCommand() { selfUpdateCommandWith(defaultSelfUpdateWorld(), endForSwap); }

void selfUpdateCommandWith(SelfUpdateWorld world, std::function<void()> end) {
  startTask([world = std::move(world), end = std::move(end)] {
    // The script replaces the launcher only once this process has ended, and the process ends
    // right after the script starts: so the script starts only once no pack install or client
    // update is writing into the game folder, and none starts after it.
    GameWrite held;
    SelfUpdateWorld w = world;
    w.startScript = [&held, start = world.startScript](const std::string& script) {
      held = awaitGameWrite(GameWriter::swap,
                            [](GameWriter running) { setStatus(waitingText(running)); });
      return start(script);
    };
    if (Error err = selfUpdate(w); err.failed()) {
      // A refused build's reason (a key, a system message) is too long for the status line: the
      // line keeps the first clause, the trace log the whole text.
      const std::string text = err.text();
      const std::string refused = std::string(kNotAuthentic) + ": ";
      if (text.rfind(refused, 0) == 0) {
        setErrorStatus(std::string("Лаунчер: ") + kNotAuthentic, text.substr(refused.size()));
      } else {
        setErrorStatus("Лаунчер: " + text);
      }
      return;
    }
    setStatus("Обновление скачано — перезапуск…");
    end();
  });
}

}  // namespace zentar
