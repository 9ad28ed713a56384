#include "app/game_commands.h"

#include <memory>

#include "app/values/selection.h"
#include "app/values/state.h"
#include "app/values/status.h"
#include "app/values/tasks.h"
#include "app/values/view.h"
#include "config/config.h"
#include "core/format.h"
#include "game/launch.h"
#include "platform/file.h"

namespace zentar {

namespace {

// The ip of the selected server; empty without configuration, selection or ip text.
std::string selectedAddress() {
  const Json* servers = jsonArray(cfg(), "servers");
  if (!servers || selServer < 0 || selServer >= static_cast<int>(servers->size())) return {};
  return jsonText(&(*servers)[static_cast<std::size_t>(selServer)], "ip");
}

// Stores a game folder in the profile and shows it in the editor. The save's result is not
// reported: the folder is in use for this run either way.
void useFolder(const std::string& folder) {
  (void)changeState([&](State& s) { s.CsPath = folder; });
  if (View* v = view()) v->setText(Widget::folderEdit, folder);
}

}  // namespace

FolderDialog& folderDialog() {
  static FolderDialog dialog;
  return dialog;
}

void connectCommand() {
  std::string addr = selectedAddress();
  if (addr.empty()) {
    setStatus("Выберите сервер в списке");
    return;
  }
  setStatus("Запускаю CS 1.6 → " + addr);
  startTask([addr] {
    if (Error err = play(addr)) {
      setErrorStatus("Ошибка: " + err.text());
    } else {
      setStatus("CS запущена → " + addr);
    }
  });
}

void browseCommand() {
  if (!folderDialog()) return;
  auto chosen = folderDialog()("Выберите папку CS 1.6");
  if (!chosen) return;
  if (!validCS(*chosen)) {
    setErrorStatus("В выбранной папке нет hl.exe/cstrike");
    return;
  }
  useFolder(cleanPath(*chosen));
  setStatus("Папка игры сохранена");
}

void findCommand() { findCommandWith(defaultSearchWorld()); }

void findCommandWith(SearchWorld world) {
  setStatus("Ищу CS 1.6 на дисках…");
  startTask([world = std::move(world)] {
    auto found = std::make_shared<std::vector<std::string>>(candidates(world));
    uiSync([found] {
      if (found->empty()) {
        setStatus("Автоматически не нашёл — выберите папку вручную");
        return;
      }
      useFolder(found->front());
      setStatus(format("Найдено: %s (всего %d)", found->front(), found->size()));
    });
  });
}

void registerCommand() { registerCommandWith({}); }

void registerCommandWith(const RegRun& run) {
  // Three `reg` runs: on a task, as the other commands that wait for a program, so that the
  // window keeps answering meanwhile.
  startTask([run] {
    if (Error err = registerProtocol(run)) {
      setErrorStatus("Ошибка: " + err.text());
      return;
    }
    setStatus("Протокол cs16:// зарегистрирован");
  });
}

}  // namespace zentar
