// A game-server simulator: UDP servers that answer A2S_INFO and A2S_PLAYER the way Counter-Strike
// 1.6 servers do (challenge, GoldSrc reply first, extra data) and fail the way they fail (silent,
// late, truncated, split). For tests in-process and, as zentar-gamesim, for the demo and the
// Windows test run. Linux only (BSD sockets).
//
// One host runs any number of servers on one thread; each server is one UDP socket on the
// host's address. Every datagram a server receives is logged, whatever it answers.
//
// Control channel (openControl): one JSON object per datagram, answered with one JSON object:
//   {"op":"start","server":{...},"port":P}  -> {"port":P}   (port 0 or absent: a free one)
//   {"op":"set","port":P,"server":{...}}    -> {"ok":true}  the server behaves anew from now on
//   {"op":"stop","port":P}                -> {"ok":true}  its port is closed when this answers
//   {"op":"requests","port":P}            -> {"requests":["<hex>",...]} oldest first
//   anything wrong                        -> {"error":"..."}
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gamesim/sim_server.h"

namespace zentar::tools {

// The datagrams a server at host:port sends for one request, in order (empty: no answer).
// `elapsed` is the seconds since the server started, which a live server's players have played
// on (SimServer::live). Exposed for tests of the simulator itself.
std::vector<std::string> simAnswer(const SimServer& server, const std::string& request,
                                   const std::string& host, int port, double elapsed = 0);

// The player list a server serves after `elapsed` seconds: as described, or played on when the
// server is live.
std::vector<SimPlayer> simPlayersAt(const SimServer& server, double elapsed);

class SimHost {
 public:
  explicit SimHost(std::string host = "127.0.0.1");
  ~SimHost();  // closes every socket and joins the thread
  SimHost(const SimHost&) = delete;
  SimHost& operator=(const SimHost&) = delete;

  // Starts a server on `port` (0: a free one). Returns its port, or -1 with `error` set.
  int start(const SimServer& server, int port = 0, std::string* error = nullptr);
  // Changes a running server's behaviour. False when there is no such server.
  bool set(int port, const SimServer& server);
  // Closes a server's port. False when there is no such server.
  bool stop(int port);
  // The datagrams a server has received, oldest first (empty for an unknown port).
  std::vector<std::string> requests(int port);
  // Opens the control channel on `port` (0: a free one). Returns its port, or -1 with `error`.
  int openControl(int port = 0, std::string* error = nullptr);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zentar::tools
