// zentar-cli download / extract / install-pack / update-client: the install subsystem from a
// console.
#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "cli/command.h"
#include "install/client_update.h"
#include "install/download.h"
#include "install/extract.h"
#include "install/packs.h"
#include "values/status.h"

namespace zentar {
namespace {

int usage(const char* text) {
  std::fprintf(stderr, "Использование: zentar-cli %s\n", text);
  return 1;
}

int cmdDownload(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) return usage("download АДРЕС ФАЙЛ");
  long long shown = -1;
  Error err = dlTo(args[0], args[1], [&](std::int64_t got, std::int64_t total) {
    const long long percent = got * 100 / total;
    if (percent == shown) return;
    shown = percent;
    std::fprintf(stderr, "\rСкачивание… %lld%% (%lld из %lld байт)", percent,
                 static_cast<long long>(got), static_cast<long long>(total));
  });
  if (shown >= 0) std::fprintf(stderr, "\n");
  if (err.failed()) {
    std::fprintf(stderr, "Ошибка: %s\n", err.text().c_str());
    return 1;
  }
  std::printf("Скачано: %s\n", args[1].c_str());
  return 0;
}

int cmdExtract(const std::vector<std::string>& args) {
  const bool cfgMode = args.size() == 3 && args[2] == "--cfg";
  if (args.size() != 2 && !cfgMode) return usage("extract АРХИВ ПАПКА [--cfg]");
  if (Error err = zipInto(args[0], args[1], cfgMode); err.failed()) {
    std::fprintf(stderr, "Ошибка: %s\n", err.text().c_str());
    return 1;
  }
  std::printf("Распаковано в %s\n", args[1].c_str());
  return 0;
}

int cmdInstallPack(const std::vector<std::string>& args) {
  if (args.size() != 1 || args[0].empty()) return usage("install-pack ID");
  startSpine({"zentar-cli"});  // the profile and launcher.cfg beside the executable
  std::printf("Устанавливаю пак…\n");
  if (Error err = installPack(args[0]); err.failed()) {
    std::fprintf(stderr, "Ошибка пака: %s\n", err.text().c_str());
    return 1;
  }
  std::printf("Пак установлен — перезапустите CS\n");
  return 0;
}

int cmdUpdateClient() {
  startSpine({"zentar-cli"});
  std::printf("Проверяю обновления клиента…\n");
  auto version = updateClient();
  if (!version) {
    std::fprintf(stderr, "Клиент: %s\n", version.error().text().c_str());
    return 1;
  }
  std::printf("Клиент обновлён до %s\n", version->c_str());
  return 0;
}

}  // namespace

namespace cli {
int runDownload(const Args& args) { return cmdDownload(args); }
int runExtract(const Args& args) { return cmdExtract(args); }
int runInstallPack(const Args& args) { return cmdInstallPack(args); }
int runUpdateClient(const Args& args) {
  if (!args.empty()) return usage("update-client");
  return cmdUpdateClient();
}
}  // namespace cli

}  // namespace zentar
