// UDP for the game-server query: one blocking exchange with one peer, and the parts of an event
// loop that keeps many exchanges in flight on one thread (resolved peers, unconnected
// non-blocking sockets, a wait on several sockets at once).
//
// Linux: BSD sockets and poll (udp_posix.cpp). Windows: Winsock and WSAPoll (udp_win.cpp); poll
// and WSAPoll take any number of sockets, so neither FD_SETSIZE (64 on Windows) nor select's
// limit of descriptors below 1024 on Linux applies. udpExchange blocks the calling thread and
// shares nothing with other calls, so any number may run at once on different threads, each with
// its own socket; a UdpSocket belongs to one thread at a time. Error texts are Russian and say
// what failed (address, name lookup, socket, sending, time-out); callers pass them up unchanged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <array>
#include <span>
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

// A resolved peer: where a datagram goes, and what the source of an answer is compared with.
struct UdpEndpoint {
  bool v6 = false;
  std::array<std::uint8_t, 16> ip{};  // IPv4: the first 4 bytes
  std::uint16_t port = 0;
  std::uint32_t scope = 0;  // IPv6 scope (zone) identifier
  auto operator<=>(const UdpEndpoint&) const = default;
};

// Resolves `address` as udpExchange does (an IPv4 address preferred), with the same error texts.
// Blocks for as long as the system's resolver takes on a name.
Result<UdpEndpoint> udpResolve(const std::string& address);
// True when resolving `address` would ask the resolver about a name; false for a numeral, an
// empty host and an address that does not split (udpResolve answers those at once).
bool udpNeedsLookup(const std::string& address);

struct UdpWaitItem;

// One unconnected, non-blocking UDP socket of one address family, bound to a free port, with
// port-unreachable reports switched off where the system has the switch: many exchanges share it
// and tell their answers apart by the source address.
class UdpSocket {
 public:
  enum class Sent { ok, later, failed };  // later: no room now, wait until writable

  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;

  // Fails with the reason when the system gives no socket (out of descriptors, no IPv6).
  static Result<UdpSocket> open(bool v6);
  bool valid() const;

  // Sends one datagram to `to`; on failed, `error` gets the system's reason.
  Sent sendTo(const UdpEndpoint& to, std::string_view datagram, std::string& error);
  // Takes one waiting datagram, cut to `maxReply` bytes, and its source. False when nothing is
  // waiting; reports of unreachable ports are skipped. Fails with the system's reason.
  Result<bool> receive(UdpEndpoint& from, std::string& datagram, std::size_t maxReply);

 private:
  std::uintptr_t handle_ = ~std::uintptr_t{0};
  friend Error udpWait(std::span<UdpWaitItem> items, std::chrono::steady_clock::time_point until);
};

// One socket of a wait: what is asked and, on return, what it is ready for.
struct UdpWaitItem {
  UdpSocket* socket = nullptr;
  bool wantWrite = false;
  bool readable = false;
  bool writable = false;
};

// Waits until one of `items` is readable (or writable where asked) or `until` passes, and marks
// them; with no items it only sleeps until `until`. Fails with the system's reason.
Error udpWait(std::span<UdpWaitItem> items, std::chrono::steady_clock::time_point until);

}  // namespace zentar
