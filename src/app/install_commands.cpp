#include "app/install_commands.h"

#include <memory>
#include <optional>

#include "config/config.h"
#include "game/launch.h"
#include "install/client_update.h"
#include "install/game_write.h"
#include "install/packs.h"
#include "values/selection.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/view.h"

namespace zentar {

std::atomic<bool> installBtnDisabled{false};

namespace {

void setInstallDisabled(bool disabled) {
  installBtnDisabled.store(disabled);
  changed(part::installs);
}

// Claims the game folder for `who` when no game the launcher started runs or is being started,
// with no start beginning between the look and the claim (play checks the folder under the same
// lock).
Result<GameWrite> claimWithoutGame(GameWriter who) {
  std::optional<Result<GameWrite>> claim;
  if (!whileNoGame([&] { claim.emplace(claimGameWrite(who)); })) {
    return Error::of(kCloseGameFirst);
  }
  return std::move(*claim);
}

// The UI thread's part of a finished install: the pack gets its badge.
void showInstalled() {
  changed(part::packs);
  if (installHooks().skinShowDesc) installHooks().skinShowDesc(selMod);
}

}  // namespace

InstallHooks& installHooks() {
  static InstallHooks hooks;
  return hooks;
}

std::string selectedPackId() {
  const Json* skins = jsonArray(cfg(), "skins");
  if (!skins || selMod < 0 || selMod >= static_cast<int>(skins->size())) return {};
  return jsonText(&(*skins)[static_cast<std::size_t>(selMod)], "id");
}

void installCommand() {
  const std::string id = selectedPackId();
  if (id.empty()) {
    setStatus("Сначала выберите пак в списке");
    return;
  }
  // Claimed here, on the UI thread, so that a refused install leaves the running task's
  // progress and the button as they are.
  auto claim = claimWithoutGame(GameWriter::pack);
  if (!claim) {
    setErrorStatus("Ошибка пака: " + claim.error().text());
    return;
  }
  setInstallDisabled(true);
  progressSet(0);
  setStatus("Устанавливаю пак…");
  auto held = std::make_shared<GameWrite>(std::move(*claim));
  startTask([id, held] {
    if (Error err = installPack(id, showInstalled, std::move(*held)); err.failed()) {
      setErrorStatus("Ошибка пака: " + err.text());
    } else {
      setStatus("Пак установлен — перезапустите CS");
    }
    uiSync([] { setInstallDisabled(false); });
  });
}

void updateClientCommand() {
  auto claim = claimWithoutGame(GameWriter::client);
  if (!claim) {
    setErrorStatus("Клиент: " + claim.error().text());
    return;
  }
  progressSet(0);
  setStatus("Проверяю обновления клиента…");
  auto held = std::make_shared<GameWrite>(std::move(*claim));
  startTask([held] {
    auto version = updateClient(std::move(*held));
    if (!version) {
      // Being up to date is an answer, not a failure: the log has the update's own line for it.
      if (clientUpToDate(version.error())) {
        setStatus("Клиент: " + version.error().text());
      } else {
        setErrorStatus("Клиент: " + version.error().text());
      }
    } else {
      setStatus("Клиент обновлён до " + *version);
    }
  });
}

}  // namespace zentar
