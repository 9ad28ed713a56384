// What the network reports about earlier datagrams, through the query loop and the single
// exchange: Windows delivers an ICMP "port unreachable" or "time to live expired" as the error of
// the next receive on the socket (WSAECONNRESET, WSAENETRESET) unless switched off, and a datagram
// larger than the buffer as WSAEMSGSIZE. Loopback never produces them, so the receive calls are
// replaced by ones that give each error once before the real datagram; the servers are real
// simulated ones on loopback.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "monitor/a2s.h"
#include "platform/udp_win_internal.h"
#include "support/gamesim.h"

namespace zentar {
namespace {

using testing::SimServer;
using testing::simStart;

// What the replaced calls do: `inject` receives end with `code` before the real ones run. For
// WSAEMSGSIZE the real datagram is taken first (as Windows fills the buffer with its head).
int gInject = 0;
int gCode = 0;
std::vector<DWORD> gIoctls;

int WSAAPI fakeRecv(SOCKET s, char* buf, int len, int flags) {
  if (gInject > 0) {
    --gInject;
    if (gCode == WSAEMSGSIZE && ::recv(s, buf, len, flags) == SOCKET_ERROR) return SOCKET_ERROR;
    WSASetLastError(gCode);
    return SOCKET_ERROR;
  }
  return ::recv(s, buf, len, flags);
}

int WSAAPI fakeRecvFrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromLen) {
  if (gInject > 0) {
    --gInject;
    if (gCode == WSAEMSGSIZE && ::recvfrom(s, buf, len, flags, from, fromLen) == SOCKET_ERROR)
      return SOCKET_ERROR;
    WSASetLastError(gCode);
    return SOCKET_ERROR;
  }
  return ::recvfrom(s, buf, len, flags, from, fromLen);
}

int WSAAPI recordIoctl(SOCKET s, DWORD code, LPVOID in, DWORD inLen, LPVOID out, DWORD outLen,
                       LPDWORD done, LPWSAOVERLAPPED ov, LPWSAOVERLAPPED_COMPLETION_ROUTINE fn) {
  if (in && inLen == sizeof(BOOL) && *static_cast<BOOL*>(in) == FALSE) gIoctls.push_back(code);
  return WSAIoctl(s, code, in, inLen, out, outLen, done, ov, fn);
}

struct Seam {
  Seam() {
    testing::WinsockCalls c;
    c.recv = fakeRecv;
    c.recvfrom = fakeRecvFrom;
    c.ioctl = recordIoctl;
    testing::setWinsockCalls(c);
    gInject = 0;
    gIoctls.clear();
  }
  ~Seam() {
    testing::setWinsockCalls({});
    gInject = 0;
  }
};

struct ErrorCase {
  const char* name;
  int code;
};
const ErrorCase kErrors[] = {
    {"port unreachable (WSAECONNRESET)", WSAECONNRESET},
    {"time to live expired (WSAENETRESET)", WSAENETRESET},
    {"datagram larger than the buffer (WSAEMSGSIZE)", WSAEMSGSIZE},
};

constexpr DWORD kSioUdpConnReset = 0x9800000C;
constexpr DWORD kSioUdpNetReset = 0x9800000F;

SimServer server(int players) {
  SimServer s;
  s.players = players;
  s.max = 32;
  return s;
}

// Several servers share one socket of the loop: one report must fail none of them.
TEST(UdpErrorsWin, OneReportFailsNoQueryOfTheLoop) {
  Seam seam;
  std::vector<std::string> addresses;
  for (int i = 0; i < 4; ++i) addresses.push_back(simStart(server(10 + i)));
  for (const auto& [name, code] : kErrors) {
    gIoctls.clear();
    gCode = code;
    gInject = 1;
    std::vector<int> players(addresses.size(), -1);
    std::vector<std::string> errors;
    a2sInfoAll(addresses, [&](std::size_t i, Result<ServerInfo> info) {
      if (info) {
        players[i] = info->players;
      } else {
        errors.push_back(info.error().text());
      }
    });
    EXPECT_EQ(gInject, 0) << name << ": the error was never given";
    EXPECT_TRUE(errors.empty()) << name << ": " << (errors.empty() ? "" : errors.front());
    EXPECT_EQ(players, (std::vector<int>{10, 11, 12, 13})) << name;
    EXPECT_NE(std::find(gIoctls.begin(), gIoctls.end(), kSioUdpConnReset), gIoctls.end()) << name;
    EXPECT_NE(std::find(gIoctls.begin(), gIoctls.end(), kSioUdpNetReset), gIoctls.end()) << name;
  }
}

TEST(UdpErrorsWin, OneReportDoesNotEndTheSingleExchange) {
  Seam seam;
  const std::string address = simStart(server(21));
  for (const auto& [name, code] : kErrors) {
    gIoctls.clear();
    gCode = code;
    gInject = 1;
    auto info = a2sInfo(address);
    EXPECT_EQ(gInject, 0) << name << ": the error was never given";
    ASSERT_TRUE(info) << name << ": " << info.error().text();
    EXPECT_EQ(info->players, 21) << name;
    EXPECT_EQ(gIoctls, (std::vector<DWORD>{kSioUdpConnReset, kSioUdpNetReset})) << name;
  }
}

}  // namespace
}  // namespace zentar
