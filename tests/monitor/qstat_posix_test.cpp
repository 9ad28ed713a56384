// An independent A2S client against the same simulated servers: qstat (Debian installs it as
// `quakestat`) must agree with a2sInfo on players and slots, and see the simulator's player list.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "monitor/a2s.h"
#include "monitor/a2s_players.h"
#include "support/gamesim.h"

namespace zentar {
namespace {

using testing::SimPlayer;
using testing::SimServer;

// The first of the names Debian and upstream give the program that exists.
std::string qstatProgram() {
  for (const char* name : {"quakestat", "qstat"}) {
    std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return name;
  }
  return {};
}

std::vector<std::string> splitOn(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, sep)) out.push_back(cell);
  return out;
}

struct QstatServer {
  bool up = false;
  int players = -1, max = -1;
  std::set<std::pair<std::string, int>> roster;  // (name, score)
};

// Runs qstat once over all addresses with tab-separated raw output and player lists. Server
// lines: A2S, address, name, map, slots, players, ping, retries (or TIMEOUT / DOWN); player
// lines follow their server: name, score, time; a blank line ends a server.
std::map<std::string, QstatServer> runQstat(const std::string& program,
                                            const std::vector<std::string>& addrs) {
  std::string cmd = program + " -nh -P -raw '\t' -retry 1 -interval 0.3";
  for (const auto& a : addrs) cmd += " -a2s " + a;
  std::map<std::string, QstatServer> out;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << cmd;
    return out;
  }
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << cmd << "\n" << text;
  QstatServer* current = nullptr;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) {
      current = nullptr;
      continue;
    }
    auto cells = splitOn(line, '\t');
    if (!current && cells.size() >= 3 && cells[0] == "A2S") {
      current = &out[cells[1]];
      if (cells.size() >= 8) {
        current->up = true;
        current->max = std::stoi(cells[4]);
        current->players = std::stoi(cells[5]);
      }
    } else if (current && cells.size() == 3) {
      current->roster.insert({cells[0], std::stoi(cells[1])});
    }
  }
  return out;
}

TEST(Qstat, AgreesOnPlayersAndSlots) {
  const std::string program = qstatProgram();
  ASSERT_FALSE(program.empty())
      << "qstat is not installed (scripts/setup.sh installs the Debian package qstat)";

  auto server = [](int players, int max, auto change) {
    SimServer s;
    s.players = players;
    s.max = max;
    change(s);
    return s;
  };
  // qstat prints player names byte-mangled outside ASCII, so the roster uses ASCII names.
  const std::vector<SimPlayer> roster = {
      {"polyarnik", 31, 2710}, {"ghost_tver", -2, 5}, {"zentar bot", 0, 1}};
  const std::vector<std::pair<const char*, SimServer>> servers = {
      {"plain", server(7, 20, [](SimServer&) {})},
      {"with bots", server(12, 32, [](SimServer& s) { s.bots = 4; })},
      {"challenge", server(3, 10, [](SimServer& s) { s.challenge = true; })},
      {"GoldSrc reply first, challenge", server(27, 32,
                                                [](SimServer& s) {
                                                  s.challenge = true;
                                                  s.goldsrc = true;
                                                })},
      {"extra data", server(14, 24, [](SimServer& s) { s.extraData = true; })},
      {"empty", server(0, 16, [](SimServer&) {})},
      {"full", server(32, 32, [](SimServer&) {})},
      {"with a roster", server(3, 20,
                               [&](SimServer& s) {
                                 s.challenge = true;
                                 s.playerList = roster;
                               })},
      {"silent", server(5, 10, [](SimServer& s) { s.silent = true; })},
  };
  std::vector<std::string> addrs;
  for (const auto& [name, s] : servers) addrs.push_back(testing::simStart(s));

  auto theirs = runQstat(program, addrs);
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const auto& [name, s] = servers[i];
    A2sOptions opts;
    opts.deadline = std::chrono::milliseconds(300);
    auto ours = a2sInfo(addrs[i], opts);
    ASSERT_TRUE(theirs.count(addrs[i])) << name << ": qstat did not list " << addrs[i];
    const QstatServer& q = theirs[addrs[i]];
    ASSERT_EQ(q.up, ours.ok()) << name;
    if (!ours.ok()) continue;
    EXPECT_EQ(ours->players, q.players) << name;
    EXPECT_EQ(ours->max, q.max) << name;
    EXPECT_EQ(ours->players, s.players) << name;
    EXPECT_EQ(ours->max, s.max) << name;
    std::set<std::pair<std::string, int>> want;
    for (const auto& p : s.playerList) want.insert({p.name, p.score});
    EXPECT_EQ(q.roster, want) << name;
  }
}

// The player query against the same peer: qstat and a2sPlayers read the same names and scores
// from servers that ask for a challenge and from one that answers at once, as old GoldSrc does.
TEST(Qstat, AgreesOnThePlayerList) {
  const std::string program = qstatProgram();
  ASSERT_FALSE(program.empty())
      << "qstat is not installed (scripts/setup.sh installs the Debian package qstat)";
  const std::vector<SimPlayer> roster = {{"polyarnik", 31, 2710},
                                         {"Tom & Jerry", -2, 5},
                                         {"a_rather_long_name_of_31_bytes_", 7, 1},
                                         {"BOT ivan", 0, 90, true}};
  std::vector<std::pair<const char*, SimServer>> servers;
  for (int form = 0; form < 3; ++form) {
    SimServer s;
    s.playerList = form == 2 ? std::vector<SimPlayer>{} : roster;
    s.challenge = form != 1;
    s.playersAtOnce = form == 1;
    s.goldsrc = form == 1;
    servers.emplace_back(form == 0 ? "challenge" : form == 1 ? "at once" : "empty", s);
  }
  std::vector<std::string> addrs;
  for (const auto& [name, s] : servers) addrs.push_back(testing::simStart(s));
  auto theirs = runQstat(program, addrs);
  for (std::size_t i = 0; i < servers.size(); ++i) {
    const auto& [name, s] = servers[i];
    auto ours = a2sPlayers(addrs[i]);
    ASSERT_TRUE(ours.ok()) << name << ": " << ours.error().text();
    ASSERT_TRUE(theirs.count(addrs[i])) << name << ": qstat did not list " << addrs[i];
    std::set<std::pair<std::string, int>> mine;
    for (const auto& p : *ours) mine.insert({p.name, p.score});
    EXPECT_EQ(mine, theirs[addrs[i]].roster) << name;
    EXPECT_EQ(ours->size(), s.playerList.size()) << name;
  }
}

}  // namespace
}  // namespace zentar
