// zentar-cli: the launcher's logic from a console, for scripts, the demo and diagnosis.
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/news.h"
#include "app/startup.h"
#include "app/values/headless_view.h"
#include "app/values/paths.h"
#include "app/values/status.h"
#include "app/values/tasks.h"
#include "config/config.h"
#include "config/friends.h"
#include "core/unicode.h"
#include "platform/sys.h"

namespace zentar {
namespace {

constexpr const char* kHelp =
    "zentar-cli — консольный помощник лаунчера ЗЕНТАР\n"
    "\n"
    "Использование: zentar-cli КОМАНДА [АРГУМЕНТЫ]\n"
    "\n"
    "Команды:\n"
    "  config          загрузить конфигурацию, как это делает лаунчер (с launcher.cfg рядом\n"
    "                  с программой), и показать серверы, паки и новости\n"
    "  start [ССЫЛКА]  пройти запуск лаунчера без окна (журнал, профиль, ссылка cs16://,\n"
    "                  конфигурация) и показать строку состояния, друзей и новости\n"
    "  friends         спросить сервис, кто из друзей профиля сейчас в игре\n"
    "  --help          эта справка\n"
    "\n"
    "Код выхода 0 при успехе, 1 при ошибке (текст ошибки — в stderr).\n";

// Pads to a width in characters, not bytes, so Cyrillic columns line up.
std::string pad(const std::string& s, std::size_t width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).len) ++chars;
  return chars >= width ? s + " " : s + std::string(width - chars, ' ');
}

void printServers(const Json& doc) {
  std::printf("\nСерверы:\n");
  if (const Json* servers = jsonArray(&doc, "servers")) {
    for (const Json& s : *servers) {
      std::printf("  %s%s%s\n", pad(jsonText(&s, "name"), 34).c_str(), pad(jsonText(&s, "ip"), 22).c_str(),
                  jsonBool(&s, "main") ? "(главный)" : "");
    }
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
      std::printf("  %s%s\n", pad(jsonScalarText(id), 14).c_str(), jsonText(&s, "name").c_str());
    }
  }
  std::printf("\nНовости:\n%s", newsText(&doc).c_str());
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

int cmdStart(const std::vector<std::string>& args) {
  HeadlessView v;
  setView(&v);
  startSpine(args);
  std::printf("Адрес сервиса: %s\n", apiBase().c_str());
  if (!autoConnect.empty()) std::printf("Ссылка: %s\n", autoConnect.c_str());
  startTask(startupTask);
  pumpTasks(v);
  std::printf("Статус: %s\n", currentStatus().c_str());
  if (const Json* doc = cfg()) printServers(*doc);
  std::printf("\nДрузья:\n");
  for (const auto& row : friendRows) std::printf("  %s\n", row.c_str());
  std::printf("\nНовости:\n%s", v.text(Widget::newsView).c_str());
  setView(nullptr);
  return cfg() ? 0 : 1;
}

int cmdFriends() {
  HeadlessView v;
  setView(&v);
  startSpine({"zentar-cli"});
  checkFriendsCommand();
  pumpTasks(v);
  std::string status = currentStatus();
  std::printf("%s\n", status.c_str());
  for (const auto& row : friendRows) std::printf("  %s\n", row.c_str());
  setView(nullptr);
  if (status.rfind("Ошибка проверки: ", 0) == 0) {
    std::fprintf(stderr, "%s\n", status.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace zentar

int main(int argc, char** argv) {
  using namespace zentar;
  useUtf8Console();
  std::vector<std::string> args = programArgs(argc, argv);
  if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
    std::fputs(kHelp, args.size() < 2 ? stderr : stdout);
    return args.size() < 2 ? 1 : 0;
  }
  std::string cmd = args[1];
  if (cmd == "config") return cmdConfig();
  if (cmd == "friends") return cmdFriends();
  if (cmd == "start") {
    // The launcher sees its own path first, then the link.
    args.erase(args.begin() + 1);
    return cmdStart(args);
  }
  std::fprintf(stderr, "Неизвестная команда: %s\n\n%s", cmd.c_str(), kHelp);
  return 1;
}
