#include "app/game_commands.h"

#include <memory>

#include "app/commands.h"
#include "config/config.h"
#include "core/format.h"
#include "core/unicode.h"
#include "game/launch.h"
#include "install/game_write.h"
#include "monitor/a2s.h"
#include "monitor/refresh.h"
#include "platform/file.h"
#include "values/selection.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/view.h"

namespace zentar {

namespace {

// The ip of the selected server; empty without configuration, selection or ip text.
std::string selectedAddress() {
  const Json* servers = jsonArray(cfg(), "servers");
  if (!servers || selServer < 0 || selServer >= static_cast<int>(servers->size())) return {};
  return jsonText(&(*servers)[static_cast<std::size_t>(selServer)], "ip");
}

// The game must not start while a pack install, a client update or the launcher's swap writes
// into its folder: play asks this on every path (the connect button, links).
const bool folderGuarded = [] {
  (void)setFolderBusy([]() -> std::optional<std::string> {
    if (auto w = gameWriter()) return gameWriteBusy(*w);
    return std::nullopt;
  });
  return true;
}();

// The refusals a connect shows before anything else: the game runs, or the folder is written.
bool refuseStart() {
  if (gameActive()) {
    setStatus(kGameRunning);
    return true;
  }
  if (auto w = gameWriter()) {
    setErrorStatus("Ошибка: " + gameWriteBusy(*w));
    return true;
  }
  return false;
}

// Offers to save settings typed and not saved; false when the player cancels the connect.
bool offerSave() {
  const auto& ask = connectDialogs().question;
  if (!ask || !view()) return true;
  State s = stateCopy();
  const bool changed = trimSpace(editorText(Editor::folder)) != trimSpace(s.CsPath) ||
                       trimSpace(editorText(Editor::nick)) != trimSpace(s.Nick) ||
                       trimSpace(editorText(Editor::params)) != trimSpace(s.Params);
  if (!changed) return true;
  switch (ask(kSaveBeforeConnect)) {
    case tk::Reply::yes:
      saveProfileCommand();
      return true;
    case tk::Reply::no:
      return true;
    case tk::Reply::cancel:
      break;
  }
  return false;
}

// Overwrites a password before its memory is let go.
void wipe(std::string& secret) {
  volatile char* p = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  secret.clear();
}

// The background part of a connect: play, then its outcome on the status line.
void playAndReport(const std::string& addr, std::string password) {
  Error err = playWithPassword(addr, password);
  wipe(password);
  if (err.ok()) {
    setStatus("CS запущена → " + addr);
  } else if (err.text() == kGameRunning) {
    setStatus(kGameRunning);
  } else {
    setErrorStatus("Ошибка: " + err.text());
  }
}

// The password dialog for a locked server, on the UI thread; the game starts on a task.
void askPasswordThenPlay(const std::string& addr) {
  auto pw = connectDialogs().password("Вход по паролю",
                                      "Сервер " + addr + " закрыт паролем. Введите пароль:");
  if (!pw) {
    setStatus("Подключение отменено");
    return;
  }
  if (Error err = checkPassword(*pw); err.failed()) {
    wipe(*pw);
    setErrorStatus("Ошибка: " + err.text());
    return;
  }
  auto held = std::make_shared<std::string>(std::move(*pw));
  startTask([addr, held] { playAndReport(addr, std::move(*held)); });
}

// Stores a game folder in the profile and shows it in the editor. The save's result is not
// reported: the folder is in use for this run either way.
void useFolder(const std::string& folder) {
  (void)changeState([&](State& s) { s.CsPath = folder; });
  if (View* v = view()) v->setText(Editor::folder, folder);
}

}  // namespace

FolderDialog& folderDialog() {
  static FolderDialog dialog;
  return dialog;
}

ConnectDialogs& connectDialogs() {
  static ConnectDialogs dialogs;
  return dialogs;
}

bool serverNeedsPassword(const std::string& address) {
  {
    // The last refresh's answer says it; only a server no refresh has asked yet is asked now.
    std::lock_guard lock(mu);
    auto it = statuses.find(address);
    if (it != statuses.end()) return it->second.online && it->second.password;
  }
  Result<ServerInfo> info = a2sInfo(address);
  return info && info->password;
}

void connectCommand() {
  (void)folderGuarded;  // set up before the first connect, whatever the order of start-up
  std::string addr = selectedAddress();
  if (addr.empty()) {
    setStatus("Выберите сервер в списке");
    return;
  }
  if (refuseStart() || !offerSave()) return;
  setStatus("Запускаю CS 1.6 → " + addr);
  const bool canAsk = static_cast<bool>(connectDialogs().password);
  startTask([addr, canAsk] {
    if (canAsk && serverNeedsPassword(addr)) {
      uiSync([addr] {
        if (connectDialogs().password) askPasswordThenPlay(addr);
      });
      return;
    }
    playAndReport(addr, {});
  });
}

bool showStartRefusal(const Error& err) {
  if (err.ok()) return false;
  if (err.text() == kGameRunning) {
    setStatus(kGameRunning);
    return true;
  }
  for (const char* busy : {kPackInstallBusy, kClientUpdateBusy, kSwapBusy}) {
    if (err.text() == busy) {
      setErrorStatus("Ошибка: " + err.text());
      return true;
    }
  }
  return false;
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
    if (Error err = registerProtocol(run); err.failed()) {
      setErrorStatus("Ошибка: " + err.text());
      return;
    }
    setStatus("Протокол cs16:// зарегистрирован");
  });
}

}  // namespace zentar
