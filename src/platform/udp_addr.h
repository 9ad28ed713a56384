// Socket addresses to and from UdpEndpoint, the same on both systems: Winsock and BSD sockets
// share sockaddr_in, sockaddr_in6 and sockaddr_storage. Included only by the UDP
// implementation files, after their own socket headers.
#pragma once

#include <cstring>

#include "platform/udp.h"

namespace zentar::udpaddr {

// The endpoint a resolved address list gives: its first IPv4 address, else its first one.
// `list` is not empty.
template <class AddrInfo>
UdpEndpoint pick(const AddrInfo* list) {
  const AddrInfo* pick = list;
  for (const AddrInfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      pick = a;
      break;
    }
  }
  UdpEndpoint out;
  if (pick->ai_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(pick->ai_addr);
    out.v6 = true;
    std::memcpy(out.ip.data(), &in->sin6_addr, 16);
    out.port = ntohs(in->sin6_port);
    out.scope = in->sin6_scope_id;
  } else {
    const auto* in = reinterpret_cast<const sockaddr_in*>(pick->ai_addr);
    std::memcpy(out.ip.data(), &in->sin_addr, 4);
    out.port = ntohs(in->sin_port);
  }
  return out;
}

// The sender of a datagram as an endpoint; an empty one for another family.
inline UdpEndpoint endpointOf(const sockaddr_storage& ss) {
  UdpEndpoint e;
  if (ss.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&ss);
    e.v6 = true;
    std::memcpy(e.ip.data(), &in->sin6_addr, 16);
    e.port = ntohs(in->sin6_port);
    e.scope = in->sin6_scope_id;
  } else if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    std::memcpy(e.ip.data(), &in->sin_addr, 4);
    e.port = ntohs(in->sin_port);
  }
  return e;
}

// Writes e into ss; the length of the address written.
inline int sockaddrOf(const UdpEndpoint& e, sockaddr_storage& ss) {
  ss = sockaddr_storage{};
  if (e.v6) {
    auto* in = reinterpret_cast<sockaddr_in6*>(&ss);
    in->sin6_family = AF_INET6;
    std::memcpy(&in->sin6_addr, e.ip.data(), 16);
    in->sin6_port = htons(e.port);
    in->sin6_scope_id = e.scope;
    return static_cast<int>(sizeof(sockaddr_in6));
  }
  auto* in = reinterpret_cast<sockaddr_in*>(&ss);
  in->sin_family = AF_INET;
  std::memcpy(&in->sin_addr, e.ip.data(), 4);
  in->sin_port = htons(e.port);
  return static_cast<int>(sizeof(sockaddr_in));
}

}  // namespace zentar::udpaddr
