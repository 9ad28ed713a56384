// The UDP exchange on Winsock. Implements: Winsock start-up once per process, resolution through
// GetAddrInfoW, a connected socket with the network's reports switched off, the deadline by
// select, and a datagram longer than the buffer cut to the buffer.
//
// Without SIO_UDP_CONNRESET and SIO_UDP_NETRESET switched off, Windows ends the next receive
// with WSAECONNRESET when the peer's host reports the port closed, and with WSAENETRESET when a
// router reports a datagram's time to live expired. Where the switches are not honoured (older
// Wine), the receive loops still treat both errors as "nothing yet".
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/udp.h"
#include "platform/udp_addr.h"
#include "platform/udp_win_internal.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

using Clock = std::chrono::steady_clock;

// _WSAIOW(IOC_VENDOR, 12) and _WSAIOW(IOC_VENDOR, 15), SIO_UDP_CONNRESET and SIO_UDP_NETRESET;
// MinGW's headers do not carry the second.
constexpr DWORD kSioUdpConnReset = 0x9800000C;
constexpr DWORD kSioUdpNetReset = 0x9800000F;

testing::WinsockCalls gCalls;

int sockRecv(SOCKET s, char* buf, int len) {
  return gCalls.recv ? gCalls.recv(s, buf, len, 0) : ::recv(s, buf, len, 0);
}
int sockRecvFrom(SOCKET s, char* buf, int len, sockaddr* from, int* fromLen) {
  return gCalls.recvfrom ? gCalls.recvfrom(s, buf, len, 0, from, fromLen)
                         : ::recvfrom(s, buf, len, 0, from, fromLen);
}

// A report from the network about an earlier datagram of this socket: a port found closed
// (WSAECONNRESET) or a "time to live expired" on the way (WSAENETRESET). Windows delivers either
// as the error of the next receive unless switched off; it says nothing of the datagrams still
// to come, so the receive loops skip it where the switch is not honoured.
bool networkReport(int err) { return err == WSAECONNRESET || err == WSAENETRESET; }

// Switches both reports off for socket s; a system that knows neither switch says so, and that
// is fine (the loops skip the errors).
void quietReports(SOCKET s) {
  for (DWORD code : {kSioUdpConnReset, kSioUdpNetReset}) {
    BOOL report = FALSE;
    DWORD ignored = 0;
    if (gCalls.ioctl) {
      gCalls.ioctl(s, code, &report, sizeof report, nullptr, 0, &ignored, nullptr, nullptr);
    } else {
      WSAIoctl(s, code, &report, sizeof report, nullptr, 0, &ignored, nullptr, nullptr);
    }
  }
}

std::string wsaText(int err) {
  wchar_t* msg = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
  std::string text;
  if (n && msg) {
    text = narrow(std::wstring_view(msg, n));
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
      text.pop_back();
  }
  if (msg) LocalFree(msg);
  return text.empty() ? "код " + std::to_string(err) : text + " (код " + std::to_string(err) + ")";
}

// Winsock must be started once before the first call; it is never stopped, since exchanges
// may run until the process ends.
int startWinsock() {
  static int err = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return err;
}

class Socket {
 public:
  explicit Socket(SOCKET s) : s_(s) {}
  ~Socket() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  SOCKET get() const { return s_; }

 private:
  SOCKET s_;
};

timeval timeLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()).count();
  if (left < 0) left = 0;
  return timeval{static_cast<long>(left / 1'000'000), static_cast<long>(left % 1'000'000)};
}

}  // namespace

Result<std::string> udpExchange(const std::string& address, std::string_view datagram,
                                std::chrono::nanoseconds timeout, std::size_t maxReply) {
  auto hp = splitHostPort(address);
  if (!hp) return hp.error();
  if (int err = startWinsock()) return Error::of("не удалось запустить Winsock: " + wsaText(err));

  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICSERV;
  ADDRINFOW* list = nullptr;
  std::wstring host = widen(hp->host);
  std::wstring port = std::to_wstring(hp->port);
  if (int rc = GetAddrInfoW(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list)) {
    return Error::of("не удалось найти сервер " + hp->host + ": " + wsaText(rc));
  }
  const ADDRINFOW* pick = list;
  for (const ADDRINFOW* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      pick = a;
      break;
    }
  }
  Socket s(::socket(pick->ai_family, SOCK_DGRAM, IPPROTO_UDP));
  if (s.get() == INVALID_SOCKET) {
    int err = WSAGetLastError();
    FreeAddrInfoW(list);
    return Error::of("не удалось открыть UDP-сокет: " + wsaText(err));
  }
  quietReports(s.get());
  int rc = ::connect(s.get(), pick->ai_addr, static_cast<int>(pick->ai_addrlen));
  int connectErr = WSAGetLastError();
  FreeAddrInfoW(list);
  if (rc != 0) return Error::of("не удалось связаться с " + address + ": " + wsaText(connectErr));

  const Clock::time_point deadline = Clock::now() + timeout;

  // The send shares the deadline; a UDP send hardly ever waits, but a full buffer would.
  auto sendLeft = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (sendLeft <= 0) return Error::of(udpTimeoutText(address));
  DWORD sendMs = static_cast<DWORD>(sendLeft);
  setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendMs),
             sizeof sendMs);
  if (::send(s.get(), datagram.data(), static_cast<int>(datagram.size()), 0) == SOCKET_ERROR) {
    int err = WSAGetLastError();
    if (err == WSAETIMEDOUT) return Error::of(udpTimeoutText(address));
    return Error::of("не удалось отправить запрос на " + address + ": " + wsaText(err));
  }

  std::vector<char> buf(maxReply > 0 ? maxReply : 1);
  for (;;) {
    if (Clock::now() >= deadline) return Error::of(udpTimeoutText(address));
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s.get(), &readable);
    timeval tv = timeLeft(deadline);
    int ready = ::select(0, &readable, nullptr, nullptr, &tv);
    if (ready == SOCKET_ERROR) {
      return Error::of("ошибка ожидания ответа от " + address + ": " + wsaText(WSAGetLastError()));
    }
    if (ready == 0) continue;  // the loop head decides whether the deadline has really passed
    int n = sockRecv(s.get(), buf.data(), static_cast<int>(maxReply));
    if (n >= 0) return std::string(buf.data(), static_cast<std::size_t>(n));
    int err = WSAGetLastError();
    // A longer datagram fills the buffer and reports WSAEMSGSIZE; its head is the answer.
    if (err == WSAEMSGSIZE) return std::string(buf.data(), maxReply);
    if (networkReport(err) || err == WSAEWOULDBLOCK || err == WSAEINTR) continue;
    return Error::of("не удалось получить ответ от " + address + ": " + wsaText(err));
  }
}

}  // namespace zentar

namespace zentar {

namespace {

int resolveTo(const HostPort& hp, int flags, UdpEndpoint& out) {
  ADDRINFOW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  hints.ai_flags = AI_NUMERICSERV | flags;
  ADDRINFOW* list = nullptr;
  std::wstring host = widen(hp.host);
  std::wstring port = std::to_wstring(hp.port);
  if (int rc = GetAddrInfoW(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &list))
    return rc;
  out = udpaddr::pick(list);
  FreeAddrInfoW(list);
  return 0;
}

// The largest UDP payload: receiving into this much never cuts a datagram (no WSAEMSGSIZE), so
// the cut to the caller's size is ours and the same on both systems.
constexpr std::size_t kDatagramMax = 65536;

// Asked of every shared socket: a burst of answers from hundreds of servers arriving together
// must not overflow the queue before the loop reads it.
constexpr int kReceiveBuffer = 1 << 20;

SOCKET sock(std::uintptr_t h) { return static_cast<SOCKET>(h); }

int msUntil(Clock::time_point until) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  if (left < 0) return 0;
  return left > 60'000 ? 60'000 : static_cast<int>(left);
}

}  // namespace

Result<UdpEndpoint> udpResolve(const std::string& address) {
  auto hp = splitHostPort(address);
  if (!hp) return hp.error();
  if (int err = startWinsock()) return Error::of("не удалось запустить Winsock: " + wsaText(err));
  UdpEndpoint e;
  if (int rc = resolveTo(*hp, 0, e))
    return Error::of("не удалось найти сервер " + hp->host + ": " + wsaText(rc));
  return e;
}

bool udpNeedsLookup(const std::string& address) {
  auto hp = splitHostPort(address);
  if (!hp || hp->host.empty() || startWinsock() != 0) return false;
  UdpEndpoint e;
  return resolveTo(*hp, AI_NUMERICHOST, e) != 0;
}

UdpSocket::~UdpSocket() {
  if (valid()) closesocket(sock(handle_));
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(other.handle_) {
  other.handle_ = ~std::uintptr_t{0};
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    if (valid()) closesocket(sock(handle_));
    handle_ = other.handle_;
    other.handle_ = ~std::uintptr_t{0};
  }
  return *this;
}

// INVALID_SOCKET is ~0 as well, so a failed socket() is never valid.
bool UdpSocket::valid() const { return handle_ != ~std::uintptr_t{0}; }

Result<UdpSocket> UdpSocket::open(bool v6) {
  if (int err = startWinsock()) return Error::of("не удалось запустить Winsock: " + wsaText(err));
  SOCKET s = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET)
    return Error::of("не удалось открыть UDP-сокет: " + wsaText(WSAGetLastError()));
  UdpSocket out;
  out.handle_ = static_cast<std::uintptr_t>(s);
  u_long nonBlocking = 1;
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
    return Error::of("не удалось открыть UDP-сокет: " + wsaText(WSAGetLastError()));
  // Unconnected sockets get WSAECONNRESET or WSAENETRESET on a later recvfrom for an ICMP
  // report about any earlier datagram unless this is switched off: one such report would fail
  // every query waiting on the socket. receive also skips them where the switch is not honoured.
  quietReports(s);
  int size = kReceiveBuffer;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  // recvfrom on a socket that is not bound fails with WSAEINVAL: bind to a free port at once.
  UdpEndpoint any;
  any.v6 = v6;
  sockaddr_storage ss;
  int len = udpaddr::sockaddrOf(any, ss);
  if (::bind(s, reinterpret_cast<sockaddr*>(&ss), len) != 0)
    return Error::of("не удалось открыть UDP-сокет: " + wsaText(WSAGetLastError()));
  return out;
}

UdpSocket::Sent UdpSocket::sendTo(const UdpEndpoint& to, std::string_view datagram,
                                  std::string& error) {
  sockaddr_storage ss;
  int len = udpaddr::sockaddrOf(to, ss);
  if (::sendto(sock(handle_), datagram.data(), static_cast<int>(datagram.size()), 0,
               reinterpret_cast<sockaddr*>(&ss), len) != SOCKET_ERROR)
    return Sent::ok;
  int err = WSAGetLastError();
  if (err == WSAEWOULDBLOCK || err == WSAENOBUFS) return Sent::later;
  error = wsaText(err);
  return Sent::failed;
}

Result<bool> UdpSocket::receive(UdpEndpoint& from, std::string& datagram, std::size_t maxReply) {
  datagram.resize(kDatagramMax);
  for (;;) {
    sockaddr_storage ss{};
    int len = sizeof ss;
    int n = sockRecvFrom(sock(handle_), datagram.data(), static_cast<int>(datagram.size()),
                         reinterpret_cast<sockaddr*>(&ss), &len);
    if (n != SOCKET_ERROR) {
      datagram.resize(std::min(static_cast<std::size_t>(n), maxReply));
      from = udpaddr::endpointOf(ss);
      return true;
    }
    int err = WSAGetLastError();
    // Not expected with a buffer of the largest datagram, but it is one answer, cut: its head
    // fills the buffer and its source is filled in.
    if (err == WSAEMSGSIZE) {
      datagram.resize(std::min(datagram.size(), maxReply));
      from = udpaddr::endpointOf(ss);
      return true;
    }
    if (networkReport(err) || err == WSAEINTR) continue;
    datagram.clear();
    if (err == WSAEWOULDBLOCK) return false;
    return Error::of(wsaText(err));
  }
}

Error udpWait(std::span<UdpWaitItem> items, Clock::time_point until) {
  if (items.empty()) {
    // WSAPoll needs at least one valid socket; with none, the wait is a plain sleep.
    Sleep(static_cast<DWORD>(msUntil(until)));
    return {};
  }
  std::vector<WSAPOLLFD> fds;
  fds.reserve(items.size());
  for (const auto& it : items) {
    SHORT events = POLLRDNORM;
    if (it.wantWrite) events |= POLLWRNORM;
    fds.push_back(WSAPOLLFD{sock(it.socket->handle_), events, 0});
  }
  int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), msUntil(until));
  if (ready == SOCKET_ERROR) return Error::of(wsaText(WSAGetLastError()));
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An error condition is reported as readable: the receive that follows says what it is.
    items[i].readable = fds[i].revents & (POLLRDNORM | POLLERR);
    items[i].writable = fds[i].revents & POLLWRNORM;
  }
  return {};
}

}  // namespace zentar

namespace zentar::testing {
void setWinsockCalls(const WinsockCalls& calls) { gCalls = calls; }
}  // namespace zentar::testing
