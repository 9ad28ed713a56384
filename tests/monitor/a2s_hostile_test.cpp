// Datagrams that are not information replies, as any peer on the port may send them: only a
// single-packet reply of type 'I' or 'm' counts; the rest fail like a short reply. Real replies
// (built by hand, and the simulator's) keep working.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/a2s.h"
#include "support/gamesim.h"

namespace zentar {
namespace {

const std::string kHeader{"\xFF\xFF\xFF\xFF", 4};

std::string source(const std::string& header, char type, int players, int max) {
  std::string s = header + type + '\x30';
  for (const char* t : {"Сервер", "de_dust2", "cstrike", "Counter-Strike"})
    s += std::string(t) + '\0';
  s += std::string("\x0a\x00", 2);
  s += static_cast<char>(players);
  s += static_cast<char>(max);
  return s + std::string("\x00\x64\x6c\x00\x01", 5);
}

std::string goldsrc(const std::string& header, int players, int max) {
  std::string s = header + 'm';
  for (const char* t : {"10.0.0.1:27015", "Сервер", "de_dust2", "cstrike", "Counter-Strike"})
    s += std::string(t) + '\0';
  s += static_cast<char>(players);
  s += static_cast<char>(max);
  return s;
}

TEST(A2sHostile, OnlyInformationRepliesCount) {
  struct Case {
    const char* name;
    std::string datagram;
    int players, max;  // -1: fails with "short packet"
  };
  const std::vector<Case> cases = {
      {"Source reply", source(kHeader, 'I', 12, 32), 12, 32},
      {"GoldSrc reply", goldsrc(kHeader, 7, 16), 7, 16},
      {"an HTTP error text",
       "HTTP/1.1 400 Bad Request\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n"
       "<html>\xcc\xdd</html>",
       -1, -1},
      {"a split-packet fragment",
       std::string("\xFE\xFF\xFF\xFF", 4) + source(kHeader, 'I', 112, 0).substr(4), -1, -1},
      {"a split fragment of a GoldSrc reply",
       std::string("\xFE\xFF\xFF\xFF", 4) + goldsrc(kHeader, 7, 16).substr(4), -1, -1},
      {"zero header", source(std::string(4, '\0'), 'I', 4, 8), -1, -1},
      {"three 0xFF bytes", source(std::string(3, '\xFF') + '\0', 'I', 4, 8), -1, -1},
      {"unknown type byte", source(kHeader, 'X', 4, 8), -1, -1},
      {"a challenge where the reply belongs",
       kHeader + "A" + std::string("\x01\x02\x03\x04", 4) + std::string(40, '\0'), -1, -1},
      {"the player list type", source(kHeader, 'D', 4, 8), -1, -1},
      {"lower-case type", source(kHeader, 'i', 4, 8), -1, -1},
      {"header alone", kHeader, -1, -1},
      {"header and type", kHeader + "I", -1, -1},
      {"empty", "", -1, -1},
      {"one byte", "\xFF", -1, -1},
  };
  for (const auto& [name, datagram, players, max] : cases) {
    auto got = parseInfo(datagram);
    if (players < 0) {
      ASSERT_FALSE(got.ok()) << name;
      EXPECT_EQ(got.error().text(), "short packet") << name;
    } else {
      ASSERT_TRUE(got.ok()) << name << ": " << got.error().text();
      EXPECT_EQ(got->players, players) << name;
      EXPECT_EQ(got->max, max) << name;
    }
  }
}

TEST(A2sHostile, AJunkDatagramFromAServerFailsTheQuery) {
  // Over the wire: a "server" that answers with a split fragment counts as not answering.
  testing::SimServer server;
  server.raw = std::string("\xFE\xFF\xFF\xFF", 4) + source(kHeader, 'I', 112, 0).substr(4);
  const std::string addr = testing::simStart(server);
  auto got = a2sInfo(addr);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().text(), "short packet");
}

}  // namespace
}  // namespace zentar
