// The UDP exchange against simulated servers on loopback: the same cases run natively (BSD
// sockets) and as the Windows binary under Wine (Winsock against the native simulator).
#include "platform/udp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/gamesim.h"

namespace zentar {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::SimServer;

// The request the simulator's raw mode answers (an information request).
const std::string kInfoRequest{
    "\xFF\xFF\xFF\xFF"
    "TSource Engine Query\0",
    25};

TEST(SplitHostPort, Addresses) {
  struct Case {
    const char* address;
    HostPort want;
    const char* error;  // the whole error text; nullptr: split as `want`
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:27015", {"127.0.0.1", 27015}, nullptr},
      {"cs.example.org:0", {"cs.example.org", 0}, nullptr},
      {"host:65535", {"host", 65535}, nullptr},
      {"[::1]:27015", {"::1", 27015}, nullptr},
      {":27015", {"", 27015}, nullptr},
      {"сервер.рф:27016", {"сервер.рф", 27016}, nullptr},
      {"127.0.0.1", {}, "неверный адрес сервера «127.0.0.1»: нет порта"},
      {"127.0.0.1:",
       {},
       "неверный адрес сервера «127.0.0.1:»: порт должен быть числом от 0 до 65535"},
      {"127.0.0.1:65536",
       {},
       "неверный адрес сервера «127.0.0.1:65536»: порт должен быть числом от 0 до 65535"},
      {"127.0.0.1:99999",
       {},
       "неверный адрес сервера «127.0.0.1:99999»: порт должен быть числом от 0 до 65535"},
      {"127.0.0.1:-1",
       {},
       "неверный адрес сервера «127.0.0.1:-1»: порт должен быть числом от 0 до 65535"},
      {"127.0.0.1:+80",
       {},
       "неверный адрес сервера «127.0.0.1:+80»: порт должен быть числом от 0 до 65535"},
      {"127.0.0.1:27a",
       {},
       "неверный адрес сервера «127.0.0.1:27a»: порт должен быть числом от 0 до 65535"},
      {"127.0.0.1:270150",
       {},
       "неверный адрес сервера «127.0.0.1:270150»: порт должен быть числом от 0 до 65535"},
      {"::1:27015", {}, "неверный адрес сервера «::1:27015»: слишком много двоеточий"},
      {"[::1]27015", {}, "неверный адрес сервера «[::1]27015»: нет порта"},
      {"[::1:27015", {}, "неверный адрес сервера «[::1:27015»: нет закрывающей скобки"},
      {"сервер.рф", {}, "неверный адрес сервера «сервер.рф»: нет порта"},
      {"", {}, "неверный адрес сервера «»: нет порта"},
  };
  for (const auto& c : cases) {
    auto got = splitHostPort(c.address);
    if (c.error) {
      ASSERT_FALSE(got.ok()) << c.address;
      EXPECT_EQ(got.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.address << ": " << got.error().text();
    EXPECT_EQ(got->host, c.want.host) << c.address;
    EXPECT_EQ(got->port, c.want.port) << c.address;
  }
}

TEST(UdpExchange, OneDatagramEachWay) {
  const std::string big(5000, 'x');
  struct Case {
    const char* name;
    std::string reply;
    std::size_t maxReply;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"reply with zero bytes inside", std::string("\xFF\x00\x01\x00", 4), 4096,
       std::string("\xFF\x00\x01\x00", 4)},
      {"longer than the buffer: cut", big, 4096, big.substr(0, 4096)},
      {"small buffer", big, 100, big.substr(0, 100)},
  };
  for (const auto& c : cases) {
    SimServer server;
    server.raw = c.reply;
    std::string addr = testing::simStart(server);
    auto got = udpExchange(addr, kInfoRequest, 5s, c.maxReply);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text();
    EXPECT_EQ(*got, c.want) << c.name;
    EXPECT_EQ(testing::simRequests(addr), std::vector<std::string>{kInfoRequest}) << c.name;
  }
}

TEST(UdpExchange, NamesGoThroughTheResolver) {
  SimServer server;
  server.raw = "pong";
  std::string addr = testing::simStart(server);
  std::string port = addr.substr(addr.rfind(':') + 1);
  auto got = udpExchange("localhost:" + port, kInfoRequest, 5s);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(*got, "pong");
}

// A closed port answers with port-unreachable reports; they must not end the wait, so it fails
// exactly like a silent server, and not before the deadline.
TEST(UdpExchange, ClosedPortWaitsLikeSilence) {
  SimServer silent;
  silent.silent = true;
  std::string quiet = testing::simStart(silent);
  std::string closed = testing::simStart(SimServer{});
  testing::simStop(closed);
  for (const std::string& addr : {quiet, closed}) {
    auto t0 = Clock::now();
    auto got = udpExchange(addr, kInfoRequest, 300ms);
    auto took = Clock::now() - t0;
    ASSERT_FALSE(got.ok()) << addr;
    EXPECT_EQ(got.error().text(), "сервер " + addr + " не ответил вовремя");
    EXPECT_GE(took, 300ms) << addr;
  }
}

TEST(UdpExchange, BadAddressFailsBeforeAnySocket) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"127.0.0.1", "неверный адрес сервера «127.0.0.1»: нет порта"},
      {"127.0.0.1:70000",
       "неверный адрес сервера «127.0.0.1:70000»: порт должен быть числом от 0 до 65535"},
      {"[::1", "неверный адрес сервера «[::1»: нет закрывающей скобки"},
  };
  for (const auto& [addr, text] : cases) {
    auto got = udpExchange(addr, kInfoRequest, 5s);
    ASSERT_FALSE(got.ok()) << addr;
    EXPECT_EQ(got.error().text(), text);
  }
}

}  // namespace
}  // namespace zentar
