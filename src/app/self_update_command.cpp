#include "app/self_update_command.h"

#include <cstdlib>
#include <utility>

#include "app/values/status.h"
#include "app/values/tasks.h"
#include "platform/toolkit.h"

namespace zentar {

// _Exit rather than exit: other tasks may be running, and destructors of process-wide values
// under their feet would be worse than ending them. The profile is always saved whole
// (atomically), so nothing is left half-written.
void endForSwap() { tk::endProcess(0); }

void selfUpdateCommand() { selfUpdateCommandWith(defaultSelfUpdateWorld(), endForSwap); }

void selfUpdateCommandWith(SelfUpdateWorld world, std::function<void()> end) {
  startTask([world = std::move(world), end = std::move(end)] {
    if (Error err = selfUpdate(world)) {
      setStatus("Лаунчер: " + err.text());
      return;
    }
    setStatus("Обновление скачано — перезапуск…");
    end();
  });
}

}  // namespace zentar
