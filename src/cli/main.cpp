// zentar-cli: the launcher's logic from a console, for scripts, the demo and diagnosis.
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands.h"
#include "cli/command.h"
#include "app/news.h"
#include "app/startup.h"
#include "app/values/headless_view.h"
#include "app/wiring.h"
#include "app/values/paths.h"
#include "app/values/status.h"
#include "app/values/tasks.h"
#include "config/config.h"
#include "config/friends.h"
#include "core/console_text.h"
#include "core/format.h"
#include "monitor/refresh.h"
#include "core/unicode.h"
#include "platform/sys.h"

namespace zentar {

namespace cli {

namespace {
std::vector<const CliCommand*>& registry() {
  static std::vector<const CliCommand*> list;
  return list;
}
}  // namespace

CliCommand::CliCommand(std::string n, std::string u, std::string h,
                       std::function<int(const std::vector<std::string>&)> r)
    : name(std::move(n)), usage(std::move(u)), help(std::move(h)), run(std::move(r)) {
  registry().push_back(this);
}

const std::vector<const CliCommand*>& commands() { return registry(); }

}  // namespace cli

namespace {

std::string helpText() {
  std::string out =
      "zentar-cli — консольный помощник лаунчера ЗЕНТАР\n"
      "\n"
      "Использование: zentar-cli КОМАНДА [АРГУМЕНТЫ]\n"
      "\n"
      "Команды:\n";
  for (const auto* c : cli::commands()) {
    out += "  " + c->usage + "\n      " + c->help + "\n";
  }
  out +=
      "  --help\n      эта справка\n\nКод выхода 0 при успехе, 1 при ошибке (текст ошибки — в "
      "stderr).\n";
  return out;
}

// Pads to a width in characters, not bytes, so Cyrillic columns line up.
std::string pad(const std::string& s, std::size_t width) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); i += decodeRune(s, i).len) ++chars;
  return chars >= width ? s + " " : s + std::string(width - chars, ' ');
}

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
    std::printf("  %s%s%s%s\n", pad(consoleSafe(jsonText(&s, "name")), 34).c_str(),
                pad(consoleSafe(ip), 22).c_str(), pad(state, withStatus ? 18 : 0).c_str(),
                jsonBool(&s, "main") ? "(главный)" : "");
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
      std::printf("  %s%s\n", pad(consoleSafe(jsonScalarText(id)), 14).c_str(),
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
  wireSubsystems();
  startSpine(args);
  std::printf("Адрес сервиса: %s\n", apiBase().c_str());
  if (!autoConnect.empty()) std::printf("Ссылка: %s\n", consoleSafe(autoConnect).c_str());
  startTask(startupTask);
  pumpTasks(v);
  std::printf("Статус: %s\n", consoleSafe(currentStatus()).c_str());
  if (const Json* doc = cfg()) printServers(*doc, /*withStatus=*/true);
  std::printf("\nДрузья:\n");
  for (const auto& row : friendRows) std::printf("  %s\n", consoleSafe(row).c_str());
  std::printf("\nНовости:\n%s", consoleSafe(v.text(Widget::newsView), /*multiLine=*/true).c_str());
  setView(nullptr);
  return cfg() ? 0 : 1;
}

int cmdFriends() {
  HeadlessView v;
  setView(&v);
  startSpine({"zentar-cli"});
  checkFriendsCommand();
  pumpTasks(v);
  std::string status = consoleSafe(currentStatus());
  std::printf("%s\n", status.c_str());
  for (const auto& row : friendRows) std::printf("  %s\n", consoleSafe(row).c_str());
  setView(nullptr);
  if (status.rfind("Ошибка проверки: ", 0) == 0) {
    std::fprintf(stderr, "%s\n", status.c_str());
    return 1;
  }
  return 0;
}

const cli::CliCommand configCmd{"config", "config",
                                "загрузить конфигурацию, как это делает лаунчер (с launcher.cfg "
                                "рядом с программой), и показать "
                                "серверы, паки и новости",
                                [](const std::vector<std::string>&) { return cmdConfig(); }};

const cli::CliCommand startCmd{
    "start", "start [cs16://АДРЕС]",
    "пройти запуск лаунчера без окна (журнал, профиль, ссылка, конфигурация) и показать строку "
    "состояния, серверы, друзей и новости",
    [](const std::vector<std::string>& rest) {
      std::vector<std::string> args{exePath().value_or("zentar-cli")};
      args.insert(args.end(), rest.begin(), rest.end());
      return cmdStart(args);
    }};

const cli::CliCommand friendsCmd{"friends", "friends",
                                 "спросить сервис, кто из друзей профиля сейчас в игре",
                                 [](const std::vector<std::string>&) { return cmdFriends(); }};

}  // namespace
}  // namespace zentar

int main(int argc, char** argv) {
  using namespace zentar;
  useUtf8Console();
  std::vector<std::string> args = programArgs(argc, argv);
  if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
    std::fputs(helpText().c_str(), args.size() < 2 ? stderr : stdout);
    return args.size() < 2 ? 1 : 0;
  }
  for (const auto* c : cli::commands()) {
    if (c->name == args[1]) return c->run(std::vector<std::string>(args.begin() + 2, args.end()));
  }
  std::fprintf(stderr, "Неизвестная команда: %s\n\n%s", args[1].c_str(), helpText().c_str());
  return 1;
}
