// The Winsock calls of the UDP exchange and of the shared query sockets, behind a seam: a test
// puts its own in place to hand the receive loops errors that only a real network gives (an
// ICMP "time to live expired" or "port unreachable" report, a datagram larger than the
// buffer). Windows only.
#pragma once

#include <winsock2.h>

namespace zentar::testing {

struct WinsockCalls {
  int(WSAAPI* recv)(SOCKET, char*, int, int) = nullptr;
  int(WSAAPI* recvfrom)(SOCKET, char*, int, int, sockaddr*, int*) = nullptr;
  int(WSAAPI* ioctl)(SOCKET, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPWSAOVERLAPPED,
                     LPWSAOVERLAPPED_COMPLETION_ROUTINE) = nullptr;
};
// The calls from now on; a member left null is the real one. {} restores them all.
void setWinsockCalls(const WinsockCalls& calls);

}  // namespace zentar::testing
