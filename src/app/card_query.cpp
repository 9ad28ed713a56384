#include "app/card_query.h"

#include "monitor/a2s.h"
#include "monitor/a2s_players.h"

namespace zentar {

CardAnswer askServerCard(const std::string& address) {
  CardAnswer a;
  Result<ServerInfo> info = a2sInfo(address);
  if (!info) return a;
  a.answered = true;
  a.map = info->map;
  a.players = info->players;
  a.max = info->max;
  a.bots = info->bots;
  a.password = info->password;
  // A server that answers the information query but not the player query still shows its map
  // and counts; its list stays empty.
  if (Result<std::vector<PlayerInfo>> list = a2sPlayers(address)) {
    a.listed = true;
    for (PlayerInfo& p : *list) a.list.push_back({std::move(p.name), p.score, p.seconds});
  }
  return a;
}

void takeAnswer(ServerCardValue& card, const CardAnswer& a) {
  if (!a.answered) {
    card.state = ServerCardValue::State::silent;
    card.map.clear();
    card.players = card.max = card.bots = 0;
    card.password = false;
    card.listed = false;
    card.list.clear();
    return;
  }
  card.state = ServerCardValue::State::answered;
  card.map = a.map;
  card.players = a.players;
  card.max = a.max;
  card.bots = a.bots;
  card.password = a.password;
  card.listed = a.listed;
  card.list = a.list;
}

}  // namespace zentar
