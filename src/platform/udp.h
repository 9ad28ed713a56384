// One UDP exchange with one peer: the socket layer under the game-server query.
//
// Linux: BSD sockets (udp_posix.cpp). Windows: Winsock (udp_win.cpp). A call blocks the calling
// thread and shares nothing with other calls, so any number may run at once on different
// threads, each with its own socket. Error texts are Russian and say what failed (address,
// name lookup, socket, sending, time-out); callers pass them up unchanged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zentar {

// A "host:port" text taken apart; an IPv6 numeral is written in brackets ("[::1]:27015").
struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};

// Splits an address. Fails when there is no port, the port is not a decimal number from 0 to
// 65535, or the brackets or colons do not fit.
Result<HostPort> splitHostPort(std::string_view address);

// Resolves `address` through the system's resolver (an IPv4 address is preferred when a name
// has both), opens a UDP socket connected to it, sends `datagram` and returns the first
// datagram that comes back, cut to `maxReply` bytes.
//
// One deadline, `timeout` after the socket is set up, covers sending and receiving. A
// port-unreachable report from the peer's host does not end the wait: a closed port costs the
// whole timeout and fails with the same text as a silent peer (udpTimeoutText).
Result<std::string> udpExchange(const std::string& address, std::string_view datagram,
                                std::chrono::nanoseconds timeout, std::size_t maxReply = 4096);

// The error text of an exchange that got no datagram before its deadline.
std::string udpTimeoutText(const std::string& address);

}  // namespace zentar
