// What the mains of the local test servers (zentar-web, zentar-gamesim) share: reading their
// arguments, the port file, and running until a stop signal.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace zentar::tools {

// The value after option argv[i], moving i onto it; false when the option is the last argument.
inline bool nextValue(int argc, char** argv, int& i, std::string& out) {
  if (i + 1 >= argc) return false;
  out = argv[++i];
  return true;
}

// A port number 0..65535 written in decimal digits only.
inline bool parsePort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  port = std::stoi(text);
  return port <= 65535;
}

// Written beside and renamed into place, so a script polling for the file never reads half of it.
inline bool writePortFile(const std::string& path, int port) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << port << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

// Blocks SIGINT and SIGTERM. Called before any thread exists, so every thread inherits the mask
// and the signal is taken only by waitForStop.
inline sigset_t blockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return set;
}

inline void waitForStop(const sigset_t& set) {
  int sig = 0;
  sigwait(&set, &sig);
}

}  // namespace zentar::tools
