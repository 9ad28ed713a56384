#include "app/card_query.h"

#include "monitor/a2s.h"

namespace zentar {

CardAnswer askServerCard(const std::string& address) {
  CardAnswer a;
  Result<ServerInfo> info = a2sInfo(address);
  if (!info) return a;
  a.answered = true;
  a.players = info->players;
  a.max = info->max;
  return a;
}

void takeAnswer(ServerCardValue& card, const CardAnswer& a) {
  if (!a.answered) {
    card.state = ServerCardValue::State::silent;
    card.map.clear();
    card.players = card.max = card.bots = 0;
    card.password = false;
    card.list.clear();
    return;
  }
  card.state = ServerCardValue::State::answered;
  card.map = a.map;
  card.players = a.players;
  card.max = a.max;
  card.bots = a.bots;
  card.password = a.password;
  card.list = a.list;
}

}  // namespace zentar
