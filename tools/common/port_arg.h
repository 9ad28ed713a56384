// Command-line helpers shared by the local test servers (zentar-web, zentar-gamesim).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace zentar::tools {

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

}  // namespace zentar::tools
