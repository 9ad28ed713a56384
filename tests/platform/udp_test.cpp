// The UDP exchange against simulated servers on loopback: the same cases run natively (BSD
// sockets) and as the Windows binary under Wine (Winsock against the native simulator).
#include "platform/udp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <span>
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

// Each row is split once. A row without an error text must yield the host and port in want; a row
// with one must fail with that exact text, so the wording and the quoted address are pinned too.
TEST(SplitHostPort, Addresses) {
  struct Case {
    const char* address;
    HostPort want;
    const char* error;  // the whole error text; nullptr: split as `want`
  };
  // Ports 0 and 65535 are the ends of the accepted range and 65536 is the first one past it. 99999
  // has as many digits as 65535, so a check on length alone would pass it, and +80 is refused
  // although a signed parse would read it as 80. An IPv6 host needs brackets, which are dropped
  // from the result: [::1]:27015 gives ::1.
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
      // In a failing row want is only an empty filler, so it must not be compared.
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
  // The explicit length 4 matters: built from the bare literal, the string would end at the first
  // zero byte and hold one byte. A reply over maxReply still counts as a success: of 5000 bytes
  // sent, the first 4096 or 100 come back and the rest is dropped.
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
    // Comparing with a one-element list checks two things at once: the request arrived unchanged,
    // its final zero byte included, and it was sent exactly once.
    EXPECT_EQ(testing::simRequests(addr), std::vector<std::string>{kInfoRequest}) << c.name;
  }
}

TEST(UdpExchange, NamesGoThroughTheResolver) {
  SimServer server;
  server.raw = "pong";
  std::string addr = testing::simStart(server);
  // Only the port is kept, the part after the last colon, so the same simulator is reached through
  // a name instead of its numeric address.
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
  // Starting a simulator and stopping it again yields a well-formed address on which that server
  // no longer listens.
  testing::simStop(closed);
  for (const std::string& addr : {quiet, closed}) {
    auto t0 = Clock::now();
    auto got = udpExchange(addr, kInfoRequest, 300ms);
    auto took = Clock::now() - t0;
    ASSERT_FALSE(got.ok()) << addr;
    EXPECT_EQ(got.error().text(), "сервер " + addr + " не ответил вовремя");
    // Only the lower bound is checked, since a busy machine can lengthen the wait but must not
    // shorten it. Reading the steady clock keeps changes of the system time out of the
    // measurement.
    EXPECT_GE(took, 300ms) << addr;
  }
}

// The expected texts are those of splitHostPort, not the timeout message, which shows that the
// address was refused while being parsed and the 5 s were not waited out.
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

// A lookup is needed for a name only. Numerals, an empty host and malformed addresses all report
// false, so the last two rows fail in udpResolve without having asked for one.
TEST(UdpResolve, NumeralsNamesAndBadAddresses) {
  struct Case {
    const char* address;
    bool needsLookup;
    bool resolves;
    std::uint16_t port;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:27015", false, true, 27015}, {"[::1]:27016", false, true, 27016},
      {":27017", false, true, 27017},          {"localhost:27018", true, true, 27018},
      {"127.0.0.1", false, false, 0},          {"127.0.0.1:65536", false, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(udpNeedsLookup(c.address), c.needsLookup) << c.address;
    auto got = udpResolve(c.address);
    EXPECT_EQ(got.ok(), c.resolves) << c.address;
    if (got.ok()) {
      EXPECT_EQ(got->port, c.port) << c.address;
    }
  }
  // The same peer, however it is written, is the same endpoint.
  auto a = udpResolve("127.0.0.1:27015"), b = udpResolve("localhost:27015");
  ASSERT_TRUE(a.ok() && b.ok());
  // For this to hold, localhost has to come out in the same form as the numeral, address and port
  // alike.
  EXPECT_EQ(*a, *b);
}

// A shared socket: datagrams to two servers, each answer told apart by its source, the wait
// waking for them and ending at its deadline when nothing more comes.
TEST(UdpSocket, SharedSocketTellsAnswersApartBySource) {
  SimServer one;
  one.raw = std::string("one");
  SimServer two;
  two.raw = std::string("two");
  const std::string a = testing::simStart(one), b = testing::simStart(two);
  auto toA = udpResolve(a), toB = udpResolve(b);
  ASSERT_TRUE(toA.ok() && toB.ok());
  auto sock = UdpSocket::open(false);
  ASSERT_TRUE(sock.ok()) << sock.error().text();
  std::string why;
  ASSERT_EQ(sock->sendTo(*toA, kInfoRequest, why), UdpSocket::Sent::ok) << why;
  ASSERT_EQ(sock->sendTo(*toB, kInfoRequest, why), UdpSocket::Sent::ok) << why;
  std::map<std::string, std::string> got;  // answer -> its source's port
  std::string datagram;
  // The map is keyed by the answer's text, so a repeated datagram does not count twice. One wake
  // may bring one answer or both, hence the outer loop goes back to waiting until two different
  // ones are in.
  while (got.size() < 2) {
    // A fresh item each round keeps the readable flag of the previous wait from being taken for
    // this one.
    UdpWaitItem item{&*sock};
    Error err = udpWait(std::span(&item, 1), Clock::now() + 5s);
    ASSERT_FALSE(err.failed()) << err.text();
    // Not readable means that the 5 s passed. Leaving here avoids an endless loop, and the missing
    // answer then fails the port checks below.
    if (!item.readable) break;
    UdpEndpoint from;
    // Drains the socket after a wake: receive gives true for each datagram taken and false once
    // none is waiting, which ends the loop.
    for (;;) {
      auto r = sock->receive(from, datagram, 4096);
      ASSERT_TRUE(r.ok()) << r.error().text();
      if (!*r) break;
      got[datagram] = std::to_string(from.port);
      // Any text other than "one" is held against the second server, so a stray datagram from
      // elsewhere fails here as well.
      EXPECT_EQ(from, datagram == "one" ? *toA : *toB);
    }
  }
  // For an answer that never came, operator[] inserts an empty string, which differs from the port
  // and fails the check.
  EXPECT_EQ(got["one"], a.substr(a.rfind(':') + 1));
  EXPECT_EQ(got["two"], b.substr(b.rfind(':') + 1));
  // Nothing more is coming: the wait ends at its deadline with nothing ready.
  UdpWaitItem item{&*sock};
  // Reaching the deadline is not an error: the wait succeeds and just leaves the item unmarked.
  Error err = udpWait(std::span(&item, 1), Clock::now() + 50ms);
  EXPECT_FALSE(err.failed());
  EXPECT_FALSE(item.readable);
  UdpEndpoint from;
  auto r = sock->receive(from, datagram, 4096);
  ASSERT_TRUE(r.ok());
  // With nothing queued, receive must return at once with false, neither blocking nor reporting a
  // failure; the drain loop above relies on this.
  EXPECT_FALSE(*r);
}

}  // namespace
}  // namespace zentar
