// zentar-cli players: one server's card in text, its map, counts and password, and who plays on
// it, best score first.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/console_text.h"
#include "core/format.h"
#include "monitor/a2s.h"
#include "monitor/a2s_players.h"

namespace zentar {
namespace {

using cli::cell;

// A player's name as the list prints it: one that is still connecting has none yet.
std::string shownName(const std::string& name) {
  return name.empty() ? "(без имени)" : consoleSafe(name);
}

int cmdPlayers(const cli::Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "Нужен один адрес сервера: zentar-cli players ХОСТ:ПОРТ\n");
    return 1;
  }
  auto info = a2sInfo(args[0]);
  if (!info) {
    std::fprintf(stderr, "Ошибка: %s\n", info.error().text().c_str());
    return 1;
  }
  std::printf("Сервер: %s\n", consoleSafe(info->name).c_str());
  std::printf("Карта: %s\n", consoleSafe(info->map).c_str());
  std::string count = std::to_string(info->players) + "/" + std::to_string(info->max);
  if (info->bots > 0) count += " (из них ботов: " + std::to_string(info->bots) + ")";
  std::printf("Игроки: %s\n", count.c_str());
  std::printf("Пароль: %s\n", info->password ? "нужен" : "не нужен");

  auto players = a2sPlayers(args[0]);
  if (!players) {
    std::fprintf(stderr, "Ошибка: не удалось получить список игроков: %s\n",
                 players.error().text().c_str());
    return 1;
  }
  if (players->empty()) {
    std::printf("\nНа сервере никого нет\n");
    return 0;
  }
  sortByScore(*players);
  std::printf("\n%s%s%s\n", cell("Игрок", 34).c_str(), cell("Счёт", 8).c_str(), "В игре");
  for (const auto& p : *players) {
    std::printf("%s%s%s\n", cell(shownName(p.name), 34).c_str(),
                cell(std::to_string(p.score), 8).c_str(), formatPlayed(p.seconds).c_str());
  }
  return 0;
}

}  // namespace

namespace cli {
int runPlayers(const Args& args) { return cmdPlayers(args); }
}  // namespace cli

}  // namespace zentar
