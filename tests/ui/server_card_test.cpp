// The server card's painter over a snapshot: the head, the players in score order, the notes,
// the lock, the scrolled rows, and the accessible text that says what was painted.
#include "ui/server_card.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "ui/component.h"
#include "ui/palette.h"
#include "ui/paint_world.h"
#include "ui/shown.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using State = ServerCardValue::State;

// Builds an open card whose list is already in score order: scores run from players down to 1, and
// times grow by a minute from 5 seconds. cardShown(3) gives scores 3, 2, 1 and 5, 65, 125 seconds,
// which the accessible text below reads as 0:05, 1:05, 2:05. The map, list and lock are filled
// whatever the state, so a test can show that the painter hides them.
Shown cardShown(int players, bool password = false, State state = State::answered) {
  Shown s;
  ServerCardValue& v = s.card;
  v.open = true;
  v.row = 0;
  v.name = "Паблик & Зомби";
  v.address = "10.0.0.1:27015";
  v.state = state;
  v.map = "de_dust2";
  v.players = players;
  v.max = 32;
  v.bots = players > 1 ? 2 : 0;
  v.password = password;
  v.listed = true;
  for (int i = 0; i < players; ++i) {
    v.list.push_back({"Игрок " + std::to_string(i), players - i, 60.0 * i + 5});
  }
  return s;
}

// The canvas takes its height from the same card that is painted, so a change to the snapshot's
// list or state changes the picture's size too.
Painted paintCard(const Shown& s, double scale, int scroll = 0) {
  auto card = makeServerCard();
  return paintWith(
      [&](Canvas& c, const PaintCtx& ctx) { card->paint(c, ctx, s); }, kCardW,
      cardHeight(s.card), scale, std::nullopt, scroll);
}

// Compares whole strings, so "Игрок 1" is not found in "Игрок 10"; the row count below depends on
// that.
bool drew(const Painted& p, const std::string& text) {
  for (const CanvasCall& c : p.texts()) {
    if (c.str == text) return true;
  }
  return false;
}

TEST(ServerCard, HeadCountsAndTheRowsThatFit) {
  struct Case {
    int players;
    int rowsShown;
  };
  for (const auto& [players, rowsShown] : {Case{0, 0}, Case{1, 1}, Case{32, 12}, Case{64, 12}}) {
    for (double scale : {1.0, 1.5}) {
      SCOPED_TRACE("players " + std::to_string(players) + " at " + std::to_string(scale));
      const Shown s = cardShown(players);
      // With nobody in the list the card still keeps one row's height, for the note that says so:
      // 0 and 1 players give the same height.
      EXPECT_EQ(cardHeight(s.card), kCardRowsTop + std::max(rowsShown, 1) * kCardPitch + 10);
      Painted p = paintCard(s, scale);
      const int w = static_cast<int>(std::lround(kCardW * scale));
      const int h = static_cast<int>(std::lround(cardHeight(s.card) * scale));
      // Asserted, not just expected, because the pixel reads below are placed from w and h.
      ASSERT_EQ(p.canvas.target().width(), w);
      ASSERT_EQ(p.canvas.target().height(), h);
      // A one-unit border round a raised surface.
      EXPECT_EQ(p.at(0, 0), unpack(colBorder));
      EXPECT_EQ(p.at(w - 1, h - 1), unpack(colBorder));
      EXPECT_EQ(p.at(w / 2, static_cast<int>(20 * scale)), unpack(colSurfaceHi));
      EXPECT_TRUE(drew(p, "Паблик & Зомби"));
      EXPECT_TRUE(drew(p, "Карта: de_dust2"));
      int rows = 0;
      // Asks for every name in the list, so a row painted beyond the twelve that fit would raise
      // the count and fail.
      for (int i = 0; i < players; ++i) rows += drew(p, "Игрок " + std::to_string(i));
      EXPECT_EQ(rows, rowsShown);
      EXPECT_EQ(drew(p, "На сервере никого нет"), players == 0);
      EXPECT_EQ(drew(p, "Игрок 0"), players > 0) << "the best score first";
      // An overflowing list shows its scroll indicator's thumb at the right.
      const bool thumb = p.at(w - static_cast<int>(6 * scale) + 1,
                              static_cast<int>((kCardRowsTop + 8) * scale)) == unpack(colMuted);
      EXPECT_EQ(thumb, players > kCardRowsShown);
    }
  }
  EXPECT_TRUE(drew(paintCard(cardShown(32), 1), "32/32 игроков (ботов: 2)"));
  EXPECT_TRUE(drew(paintCard(cardShown(1), 1), "1/32 игроков"));
}

TEST(ServerCard, ScrolledRowsAndTheLock) {
  const Shown s = cardShown(64, true);
  Painted top = paintCard(s, 1);
  // Twenty rows down, the twelve that fit are 20 to 31.
  Painted down = paintCard(s, 1, 20 * kCardPitch);
  EXPECT_TRUE(drew(top, "Игрок 0"));
  EXPECT_FALSE(drew(down, "Игрок 0"));
  EXPECT_TRUE(drew(down, "Игрок 20"));
  EXPECT_TRUE(drew(down, "Игрок 31"));
  EXPECT_FALSE(drew(down, "Игрок 32"));
  // Scrolled past the end, the last rows show and nothing beyond.
  Painted end = paintCard(s, 1, 10000);
  // The scroll stops where the last twelve of 64 rows fill the card, so the first one visible is
  // 64 - 12 = 52 and row 51 is out of view.
  EXPECT_TRUE(drew(end, "Игрок 63"));
  EXPECT_FALSE(drew(end, "Игрок 51"));
  // The lock's body in the accent colour at the head's right, only with a password.
  EXPECT_EQ(top.at(kCardW - 14 - 6, 11 + 12), unpack(colAccent));
  // The same pixel without a password shows the bare raised surface, so the accent colour above
  // comes from the lock.
  Painted open = paintCard(cardShown(64, false), 1);
  EXPECT_EQ(open.at(kCardW - 14 - 6, 11 + 12), unpack(colSurfaceHi));
}

TEST(ServerCard, NotesWhileAskingAndForASilentServer) {
  struct Case {
    State state;
    const char* note;
    ColorRef col;
  };
  for (const auto& [state, note, col] :
       {Case{State::asking, "Спрашиваю сервер…", colMuted},
        Case{State::silent, "не отвечает", colOffline}}) {
    // The snapshot holds five players, a map and a password, so their absence below is due to the
    // state and not to empty data.
    const Shown s = cardShown(5, true, state);
    Painted p = paintCard(s, 1);
    bool found = false;
    // Text and colour must match on the same call; the right words in another colour do not count.
    for (const CanvasCall& c : p.texts()) found |= c.str == note && c.color == col;
    EXPECT_TRUE(found) << note;
    // Nothing of an answer shows: no map, no players, no lock.
    EXPECT_FALSE(drew(p, "Карта: de_dust2"));
    EXPECT_FALSE(drew(p, "Игрок 0"));
    EXPECT_TRUE(drew(p, "10.0.0.1:27015"));
    // One row's height for the note, though the list holds five players.
    EXPECT_EQ(cardHeight(s.card), kCardRowsTop + kCardPitch + 10);
    const std::string said = makeServerCard()->accessible(s);
    EXPECT_EQ(said, "Паблик & Зомби — 10.0.0.1:27015\n" + std::string(note));
  }
}

TEST(ServerCard, AServerThatSendsNoListSaysSo) {
  Shown s = cardShown(0);
  s.card.players = 12;
  s.card.listed = false;
  const std::string said = makeServerCard()->accessible(s);
  // Takes the last line. Were there no line break, rfind would give npos, npos + 1 wraps to 0, and
  // the whole text would be compared.
  EXPECT_EQ(said.substr(said.rfind('\n') + 1), "Список игроков сервер не прислал");
  EXPECT_TRUE(drew(paintCard(s, 1), "Список игроков сервер не прислал"));
  EXPECT_TRUE(drew(paintCard(s, 1), "12/32 игроков"));
  // Listed, but with nobody in a list the counts say is not empty.
  s.card.listed = true;
  EXPECT_TRUE(drew(paintCard(s, 1), "Сервер не назвал своих игроков"));
  // The list is empty in both cases; the head's count alone chooses between an unnamed crowd (12)
  // and an empty server (0).
  s.card.players = 0;
  EXPECT_TRUE(drew(paintCard(s, 1), "На сервере никого нет"));
}

TEST(ServerCard, TimesPlayedFitTheirColumn) {
  Shown s = cardShown(0);
  // One time for each width of text: 2732 is 45 * 60 + 32, so 45:32, and 3665 is 1:01:05. The last
  // two are the longest with two and with three digits of hours.
  s.card.list = {{"a", 4, 2732}, {"b", 3, 3665}, {"c", 2, 99 * 3600 + 59 * 60 + 59},
                 {"d", 1, 999 * 3600 + 59 * 60 + 59}};
  s.card.players = 4;
  for (double scale : {1.0, 1.5}) {
    Painted p = paintCard(s, scale);
    int seen = 0;
    for (const CanvasCall& call : p.texts()) {
      for (const char* t : {"45:32", "1:01:05", "99:59:59", "999:59:59"}) {
        if (call.str != t) continue;
        ++seen;
        // Measures with the font of the call itself, so the width belongs to the scale being
        // painted.
        FontRef f = p.canvas.createFont(call.font);
        EXPECT_LE(p.canvas.textWidth(*f, call.str), call.rect.w) << t << " at " << scale;
      }
    }
    // Without this count the test would pass if none of the times were drawn.
    EXPECT_EQ(seen, 4) << scale;
  }
}

TEST(ServerCard, AccessibleTextSaysEveryPlayer) {
  Shown s = cardShown(3, true);
  // A fourth line with no name, while the count stays 3: the head reads the count and the lines
  // read the list.
  s.card.list.push_back({"", 0, 3700});
  auto card = makeServerCard();
  EXPECT_EQ(card->accessible(s),
            "Паблик & Зомби — 10.0.0.1:27015\n"
            "Карта: de_dust2 — 3/32 игроков (ботов: 2) — вход по паролю\n"
            "Игрок 0 — счёт 3 — 0:05\n"
            "Игрок 1 — счёт 2 — 1:05\n"
            "Игрок 2 — счёт 1 — 2:05\n"
            "(без имени) — счёт 0 — 1:01:40");
  EXPECT_EQ(card->accessible(Shown{}), "") << "a closed card says nothing";
}

}  // namespace
}  // namespace zentar
