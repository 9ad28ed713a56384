// The UDP exchange against simulated servers on loopback: the same cases run natively (BSD
// sockets) and as the Windows binary under Wine (Winsock against the native simulator).
#include "platform/udp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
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
    std::optional<HostPort> want;  // nothing: an error
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:27015", HostPort{"127.0.0.1", 27015}},
      {"cs.example.org:0", HostPort{"cs.example.org", 0}},
      {"host:65535", HostPort{"host", 65535}},
      {"[::1]:27015", HostPort{"::1", 27015}},
      {":27015", HostPort{"", 27015}},
      {"сервер.рф:27016", HostPort{"сервер.рф", 27016}},
      {"127.0.0.1", std::nullopt},
      {"127.0.0.1:", std::nullopt},
      {"127.0.0.1:65536", std::nullopt},
      {"127.0.0.1:99999", std::nullopt},
      {"127.0.0.1:-1", std::nullopt},
      {"127.0.0.1:+80", std::nullopt},
      {"127.0.0.1:27a", std::nullopt},
      {"127.0.0.1:270150", std::nullopt},
      {"::1:27015", std::nullopt},
      {"[::1]27015", std::nullopt},
      {"[::1:27015", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = splitHostPort(c.address);
    ASSERT_EQ(got.ok(), c.want.has_value()) << c.address << ": " << got.error().text();
    if (!c.want) {
      EXPECT_NE(got.error().text().find(c.address), std::string::npos) << got.error().text();
      continue;
    }
    EXPECT_EQ(got->host, c.want->host) << c.address;
    EXPECT_EQ(got->port, c.want->port) << c.address;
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
    EXPECT_EQ(got.error().text(), udpTimeoutText(addr));
    EXPECT_GE(took, 300ms) << addr;
  }
}

TEST(UdpExchange, BadAddressFailsBeforeAnySocket) {
  for (const char* addr : {"127.0.0.1", "127.0.0.1:70000", "[::1"}) {
    auto got = udpExchange(addr, kInfoRequest, 5s);
    ASSERT_FALSE(got.ok()) << addr;
    EXPECT_EQ(got.error().text(), splitHostPort(addr).error().text());
  }
}

}  // namespace
}  // namespace zentar
