// zentar-cli commands of the server monitoring: one server's query, and one refresh of every
// configured server shown as a table.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cli/command.h"
#include "config/config.h"
#include "core/console_text.h"
#include "monitor/a2s.h"
#include "monitor/refresh.h"
#include "values/paths.h"
#include "values/status.h"

namespace zentar {
namespace {

using cli::cell;

int cmdQuery(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "Нужен один адрес сервера: zentar-cli query ХОСТ:ПОРТ\n");
    return 1;
  }
  auto info = a2sInfo(args[0]);
  if (!info) {
    std::fprintf(stderr, "Ошибка: %s\n", info.error().text().c_str());
    return 1;
  }
  std::printf("{\"players\":%d,\"max\":%d,\"ping\":%lld}\n", info->players, info->max,
              static_cast<long long>(info->ping));
  return 0;
}

int cmdStatus() {
  exeDir = findExeDir();
  auto doc = fetchCfg();
  if (!doc) {
    std::fprintf(stderr, "Нет связи с сервером: %s\n", doc.error().text().c_str());
    return 1;
  }
  publishCfg(std::move(*doc));
  refreshStatuses();
  std::map<std::string, ServerStatus> seen;
  {
    std::lock_guard lock(mu);
    seen = statuses;
  }
  std::printf("%s%s%s%s%s\n", cell("Сервер", 34).c_str(), cell("Адрес", 22).c_str(),
              cell("Состояние", 14).c_str(), cell("Игроки", 9).c_str(), "Пинг");
  if (const Json* servers = jsonArray(cfg(), "servers")) {
    for (const Json& s : *servers) {
      std::string ip = jsonText(&s, "ip");
      auto it = ip.empty() ? seen.end() : seen.find(ip);
      std::string state = "не опрашивался", players, ping;
      if (it != seen.end() && it->second.online) {
        state = "онлайн";
        players = std::to_string(*it->second.players) + "/" + std::to_string(*it->second.max);
        ping = std::to_string(*it->second.ping) + " мс";
      } else if (it != seen.end()) {
        state = "не отвечает";
      }
      std::string line = cell(consoleSafe(jsonText(&s, "name")), 34) + cell(consoleSafe(ip), 22) +
                         cell(state, 14) + cell(players, 9) + ping;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      std::printf("%s\n", line.c_str());
    }
  }
  return 0;
}

}  // namespace

namespace cli {
int runQuery(const Args& args) { return cmdQuery(args); }
int runStatus(const Args& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "Команда status не принимает аргументов\n");
    return 1;
  }
  return cmdStatus();
}
}  // namespace cli

}  // namespace zentar
