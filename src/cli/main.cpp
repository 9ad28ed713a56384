// zentar-cli: the launcher's logic from a console, for scripts, the demo and diagnosis.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/news.h"
#include "app/snapshot.h"
#include "app/startup.h"
#include "app/wiring.h"
#include "cli/command.h"
#include "config/config.h"
#include "config/friends.h"
#include "core/console_text.h"
#include "core/format.h"
#include "core/unicode.h"
#include "core/version.h"
#include "monitor/refresh.h"
#include "platform/sys.h"
#include "ui/friends_list.h"
#include "values/headless_view.h"
#include "values/paths.h"
#include "values/status.h"
#include "values/tasks.h"

namespace zentar {

namespace cli {

std::string cell(const std::string& s, std::size_t width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).len) ++chars;
  return chars >= width ? s + " " : s + std::string(width - chars, ' ');
}

}  // namespace cli

namespace {

// The servers of a document; with their last refresh's state when `withStatus`.
void printServers(const Json& doc, bool withStatus = false) {
  std::printf("\nСерверы:\n");
  const Json* servers = jsonArray(&doc, "servers");
  if (!servers) return;
  std::lock_guard lock(mu);
  for (const Json& s : *servers) {
    std::string ip = jsonText(&s, "ip");
    std::string state;
    if (withStatus) {
      auto it = statuses.find(ip);
      if (it == statuses.end()) {
        state = "—";
      } else if (!it->second.online) {
        state = "не отвечает";
      } else {
        state = format("%d/%d, %d мс", it->second.players.value_or(0), it->second.max.value_or(0),
                       it->second.ping.value_or(0));
      }
    }
    std::printf("  %s%s%s%s\n", cli::cell(consoleSafe(jsonText(&s, "name")), 34).c_str(),
                cli::cell(consoleSafe(ip), 22).c_str(),
                cli::cell(state, withStatus ? 18 : 0).c_str(),
                jsonBool(&s, "main") ? "(главный)" : "");
  }
}

// The friends list's rows as a screen reader hears them.
void printFriends() {
  for (const FriendRow& row : takeShown(part::friends).friends) {
    std::printf("  %s\n", consoleSafe(friendLine(row)).c_str());
  }
}

// Runs the UI queue here until every background task has ended.
void pumpTasks(HeadlessView& v) {
  while (!waitTasksIdle(std::chrono::milliseconds(20))) v.drain();
  v.drain();
}

void printConfig(const Json& doc) {
  std::printf("Адрес сервиса: %s\n", apiBase().c_str());
  printServers(doc);
  std::printf("\nПаки:\n");
  if (const Json* skins = jsonArray(&doc, "skins")) {
    for (const Json& s : *skins) {
      const Json* id = s.is_object() && s.contains("id") ? &s["id"] : nullptr;
      std::printf("  %s%s\n", cli::cell(consoleSafe(jsonScalarText(id)), 14).c_str(),
                  consoleSafe(jsonText(&s, "name")).c_str());
    }
  }
  std::printf("\nНовости:\n%s", consoleSafe(newsText(&doc), /*multiLine=*/true).c_str());
}

int cmdConfig() {
  exeDir = findExeDir();
  auto doc = fetchCfg();
  if (!doc) {
    std::fprintf(stderr, "Нет связи с сервером: %s\n", doc.error().text().c_str());
    return 1;
  }
  printConfig(*doc);
  return 0;
}

// `args` is the launcher's own argument list: the program path first, then the link.
int cmdStart(const std::vector<std::string>& args) {
  HeadlessView v;
  setView(&v);
  const StartupWorld world = launcherStartupWorld();
  startSpine(args);
  std::printf("Адрес сервиса: %s\n", apiBase().c_str());
  if (!autoConnect.empty()) std::printf("Ссылка: %s\n", consoleSafe(autoConnect).c_str());
  startTask([&world] { startupTask(world); });
  pumpTasks(v);
  std::printf("Статус: %s\n", consoleSafe(currentStatus()).c_str());
  if (const Json* doc = cfg()) printServers(*doc, /*withStatus=*/true);
  std::printf("\nДрузья:\n");
  printFriends();
  std::printf("\nНовости:\n%s", consoleSafe(v.text(Editor::news), /*multiLine=*/true).c_str());
  setView(nullptr);
  return cfg() ? 0 : 1;
}

int cmdFriends() {
  HeadlessView v;
  setView(&v);
  startSpine({"zentar-cli"});
  const Error err = checkFriends();
  pumpTasks(v);
  std::string status = consoleSafe(currentStatus());
  std::printf("%s\n", status.c_str());
  printFriends();
  setView(nullptr);
  if (err.failed()) {
    std::fprintf(stderr, "%s\n", status.c_str());
    return 1;
  }
  return 0;
}

struct CliCommand {
  const char* name;
  const char* usage;  // the help line ("query ХОСТ:ПОРТ")
  const char* help;   // what it does
  int (*run)(const cli::Args& args);
};

// Every command, in the order the help lists them.
const CliCommand kCommands[] = {
    {"play", "play ХОСТ:ПОРТ",
     "запустить игру из папки профиля (launcher_state.json рядом с программой) с подключением к "
     "серверу, как кнопка «ПОДКЛЮЧИТЬСЯ К ВЫБРАННОМУ»",
     cli::runPlay},
    {"find", "find",
     "найти папки CS 1.6 (Steam, привычные места и два уровня папок на дисках C:, D:, E:) и "
     "вывести их по порядку",
     cli::runFind},
    {"register", "register",
     "зарегистрировать протокол cs16:// для текущего пользователя на zentar.exe рядом с "
     "программой",
     cli::runRegister},
    {"download", "download АДРЕС ФАЙЛ",
     "скачать файл, как лаунчер скачивает паки и сборки (только ответ 200; ход — в stderr)",
     cli::runDownload},
    {"extract", "extract АРХИВ ПАПКА [--cfg]",
     "распаковать ZIP-архив в папку, как при установке пака (опасные имена пропускаются; с "
     "--cfg userconfig.cfg сохраняется в userconfig.cfg.bak_launcher)",
     cli::runExtract},
    {"install-pack", "install-pack ID",
     "установить пак из конфигурации в папку игры профиля (launcher_state.json рядом с "
     "программой), как кнопка «УСТАНОВИТЬ ВЫБРАННЫЙ»",
     cli::runInstallPack},
    {"update-client", "update-client",
     "обновить файлы клиента игры до опубликованной версии, как кнопка «ОБНОВИТЬ КЛИЕНТ»",
     cli::runUpdateClient},
    {"query", "query ХОСТ:ПОРТ",
     "опросить игровой сервер (A2S_INFO) и вывести {\"players\":…,\"max\":…,\"ping\":…}",
     cli::runQuery},
    {"players", "players ХОСТ:ПОРТ",
     "опросить игровой сервер (A2S_INFO и A2S_PLAYER) и показать его название, карту, число "
     "игроков и ботов, нужен ли пароль, и список игроков по убыванию счёта со временем в игре",
     cli::runPlayers},
    {"status", "status",
     "загрузить конфигурацию, как это делает лаунчер, опросить все серверы и показать таблицу: "
     "сервер, адрес, состояние, игроки, пинг",
     cli::runStatus},
    {"verify", "verify ФАЙЛ ФАЙЛ_ПОДПИСИ [КЛЮЧ]",
     "проверить подпись сборки лаунчера (ECDSA P-256 / SHA-256, 64 байта r||s) ключом, "
     "встроенным в программу, как перед самообновлением; КЛЮЧ — другой открытый ключ (130 "
     "шестнадцатеричных цифр точки 04||X||Y)",
     cli::runVerify},
    {"check-config", "check-config ФАЙЛ|АДРЕС [--deep [--key КЛЮЧ]]",
     "проверить launcher.json (файл или адрес сервиса, как его загружает лаунчер; с адресом — и "
     "обложки паков) и перечислить ошибки и предупреждения с путями в документе; код 1 при "
     "ошибках, 0 при одних предупреждениях; с --deep — скачать каждый названный файл (паки, "
     "клиент или его список файлов и сами файлы, лаунчер и его .sig, проверенную ключом КЛЮЧ или "
     "встроенным) и сверить размеры и контрольные суммы, где они даны",
     cli::runCheckConfig},
    {"digest", "digest ФАЙЛ",
     "вывести размер и контрольную сумму SHA-256 файла в виде ключей \"size\" и \"sha256\" "
     "для launcher.json (пака, client или launcher)",
     cli::runDigest},
    {"manifest", "manifest ПАПКА --base АДРЕС [--version ВЕРСИЯ] [--out ФАЙЛ]",
     "составить список файлов клиента {version, base, files: [{path, size, sha256}]} для "
     "client.manifest: лаунчер скачает с АДРЕС + путь только недостающие и изменённые файлы",
     cli::runManifest},
    {"render",
     "render ЦЕЛЬ --out ФАЙЛ.png [--size ШxВ] [--scale S] [--cfg ФАЙЛ] [--statuses ФАЙЛ] "
     "[--profile ФАЙЛ] [--page N] [--select N] [--cursor X,Y] [--scroll N] [--progress F] "
     "[--status ТЕКСТ] [--pressed] [--disabled]",
     "нарисовать виджет (window, banner, nav, servers, mods, friends, progress, bottom, "
     "button:ИМЯ) или всё окно в PNG без окна",
     cli::runRender},
    {"config", "config",
     "загрузить конфигурацию, как это делает лаунчер (с launcher.cfg рядом с программой), и "
     "показать серверы, паки и новости",
     [](const cli::Args&) { return cmdConfig(); }},
    {"start", "start [cs16://АДРЕС]",
     "пройти запуск лаунчера без окна (журнал, профиль, ссылка, конфигурация) и показать строку "
     "состояния, серверы, друзей и новости",
     [](const cli::Args& rest) {
       std::vector<std::string> args{exePath().value_or("zentar-cli")};
       args.insert(args.end(), rest.begin(), rest.end());
       return cmdStart(args);
     }},
    {"friends", "friends", "спросить сервис, кто из друзей профиля сейчас в игре",
     [](const cli::Args&) { return cmdFriends(); }},
};

// Runs one command. No exception leaves it: one that escapes is reported as the command's
// failure, in the same form as its own errors.
int runCommand(const CliCommand& c, const cli::Args& args) {
  try {
    return c.run(args);
  } catch (const std::bad_alloc&) {
    std::fputs("Ошибка: не хватило памяти\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Ошибка: %s\n", e.what());
  } catch (...) {
    std::fputs("Ошибка: непредвиденный сбой\n", stderr);
  }
  return 1;
}

std::string helpText() {
  std::string out =
      "zentar-cli — консольный помощник лаунчера ЗЕНТАР\n"
      "\n"
      "Использование: zentar-cli КОМАНДА [АРГУМЕНТЫ]\n"
      "\n"
      "Команды:\n";
  for (const auto& c : kCommands) {
    out += std::string("  ") + c.usage + "\n      " + c.help + "\n";
  }
  out +=
      "  --version\n      версия\n  --help\n      эта справка\n\nКод выхода 0 при успехе, 1 при ошибке (текст ошибки — в "
      "stderr).\n";
  return out;
}

}  // namespace
}  // namespace zentar

int main(int argc, char** argv) {
  using namespace zentar;
  quietCriticalErrors();  // before any thread: no "no disk in the drive" dialogs
  useUtf8Console();
  std::vector<std::string> args = programArgs(argc, argv);
  if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
    std::fputs(helpText().c_str(), args.size() < 2 ? stderr : stdout);
    return args.size() < 2 ? 1 : 0;
  }
  if (args[1] == "--version") {
    std::printf("ЗЕНТАР %s\n", kVersion);
    return 0;
  }
  for (const auto& c : kCommands) {
    if (args[1] == c.name) return runCommand(c, cli::Args(args.begin() + 2, args.end()));
  }
  std::fprintf(stderr, "Неизвестная команда: %s\n\n%s", args[1].c_str(), helpText().c_str());
  return 1;
}
