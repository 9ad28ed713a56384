#include "app/install_commands.h"

#include "app/values/selection.h"
#include "app/values/status.h"
#include "app/values/tasks.h"
#include "app/values/view.h"
#include "config/config.h"
#include "install/client_update.h"
#include "install/packs.h"

namespace zentar {

std::atomic<bool> installBtnDisabled{false};

namespace {

void setInstallDisabled(bool disabled) {
  installBtnDisabled.store(disabled);
  if (installHooks().repaintInstallBtn) installHooks().repaintInstallBtn();
}

// The UI thread's part of a finished install: the pack gets its badge.
void showInstalled() {
  if (installHooks().buildSkinList) installHooks().buildSkinList();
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
  setInstallDisabled(true);
  progressSet(0);
  setStatus("Устанавливаю пак…");
  startTask([id] {
    if (Error err = installPack(id, showInstalled)) {
      setStatus("Ошибка пака: " + err.text());
    } else {
      setStatus("Пак установлен — перезапустите CS");
    }
    uiSync([] { setInstallDisabled(false); });
  });
}

void updateClientCommand() {
  if (clientUpdateRunning()) {
    setStatus(std::string("Клиент: ") + kClientUpdateBusy);
    return;
  }
  progressSet(0);
  setStatus("Проверяю обновления клиента…");
  startTask([] {
    auto version = updateClient();
    if (!version) {
      setStatus("Клиент: " + version.error().text());
    } else {
      setStatus("Клиент обновлён до " + *version);
    }
  });
}

}  // namespace zentar
