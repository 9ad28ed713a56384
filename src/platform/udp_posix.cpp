// The UDP exchange on BSD sockets. Implements: resolution through getaddrinfo, a connected
// socket, the deadline by poll, and the wait that outlasts port-unreachable reports.
//
// Linux hands an ICMP port-unreachable to a connected UDP socket as ECONNREFUSED on the next
// receive; there is no switch to turn that off, so the receive loop treats it as "nothing yet"
// and keeps waiting until the deadline.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/udp.h"
#include "platform/udp_addr.h"

namespace zentar {

namespace {

using Clock = std::chrono::steady_clock;

std::string sysText(int err) { return std::system_category().message(err); }

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// Milliseconds left until the deadline, rounded up so that poll never wakes before it.
int msLeft(Clock::time_point deadline) {
  auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 60'000 ? 60'000 : static_cast<int>(ms);
}

}  // namespace

Result<std::string> udpExchange(const std::string& address, std::string_view datagram,
                                std::chrono::nanoseconds timeout, std::size_t maxReply) {
  auto hp = splitHostPort(address);
  if (!hp) return hp.error();

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string port = std::to_string(hp->port);
  int rc = getaddrinfo(hp->host.empty() ? nullptr : hp->host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) {
    std::string why = rc == EAI_SYSTEM ? sysText(errno) : gai_strerror(rc);
    return Error::of("не удалось найти сервер " + hp->host + ": " + why);
  }
  const addrinfo* pick = list;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      pick = a;
      break;
    }
  }
  Socket s(::socket(pick->ai_family, pick->ai_socktype | SOCK_CLOEXEC, pick->ai_protocol));
  if (s.fd() < 0) {
    freeaddrinfo(list);
    return Error::of("не удалось открыть UDP-сокет: " + sysText(errno));
  }
  rc = ::connect(s.fd(), pick->ai_addr, pick->ai_addrlen);
  int connectErr = errno;
  freeaddrinfo(list);
  if (rc != 0) return Error::of("не удалось связаться с " + address + ": " + sysText(connectErr));

  const Clock::time_point deadline = Clock::now() + timeout;

  // The send shares the deadline; a UDP send hardly ever waits, but a full buffer would.
  auto sendLeft = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (sendLeft.count() <= 0) return Error::of(udpTimeoutText(address));
  timeval tv{static_cast<time_t>(sendLeft.count() / 1'000'000),
             static_cast<suseconds_t>(sendLeft.count() % 1'000'000)};
  setsockopt(s.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  for (;;) {
    ssize_t n = ::send(s.fd(), datagram.data(), datagram.size(), MSG_NOSIGNAL);
    if (n >= 0) break;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Error::of(udpTimeoutText(address));
    return Error::of("не удалось отправить запрос на " + address + ": " + sysText(errno));
  }

  std::vector<char> buf(maxReply > 0 ? maxReply : 1);
  for (;;) {
    int wait = msLeft(deadline);
    if (wait == 0 && Clock::now() >= deadline) return Error::of(udpTimeoutText(address));
    pollfd p{s.fd(), POLLIN, 0};
    int ready = ::poll(&p, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Error::of("ошибка ожидания ответа от " + address + ": " + sysText(errno));
    }
    if (ready == 0) continue;  // the loop head decides whether the deadline has really passed
    ssize_t n = ::recv(s.fd(), buf.data(), maxReply, MSG_DONTWAIT);
    if (n >= 0) return std::string(buf.data(), static_cast<std::size_t>(n));
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED)
      continue;
    return Error::of("не удалось получить ответ от " + address + ": " + sysText(errno));
  }
}

}  // namespace zentar

namespace zentar {

namespace {

int resolveTo(const HostPort& hp, int flags, UdpEndpoint& out, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV | flags;
  addrinfo* list = nullptr;
  std::string port = std::to_string(hp.port);
  int rc = getaddrinfo(hp.host.empty() ? nullptr : hp.host.c_str(), port.c_str(), &hints, &list);
  if (rc != 0) {
    why = rc == EAI_SYSTEM ? sysText(errno) : gai_strerror(rc);
    return rc;
  }
  out = udpaddr::pick(list);
  freeaddrinfo(list);
  return 0;
}

// The largest UDP payload: receiving into this much never cuts a datagram, so the cut to the
// caller's size is ours and the same on both systems.
constexpr std::size_t kDatagramMax = 65536;

// Asked of every shared socket: a burst of answers from hundreds of servers arriving together
// must not overflow the queue before the loop reads it (the system may grant less).
constexpr int kReceiveBuffer = 1 << 20;

}  // namespace

Result<UdpEndpoint> udpResolve(const std::string& address) {
  auto hp = splitHostPort(address);
  if (!hp) return hp.error();
  UdpEndpoint e;
  std::string why;
  if (resolveTo(*hp, 0, e, why) != 0)
    return Error::of("не удалось найти сервер " + hp->host + ": " + why);
  return e;
}

bool udpNeedsLookup(const std::string& address) {
  auto hp = splitHostPort(address);
  if (!hp || hp->host.empty()) return false;
  UdpEndpoint e;
  std::string why;
  return resolveTo(*hp, AI_NUMERICHOST, e, why) != 0;
}

UdpSocket::~UdpSocket() {
  if (valid()) ::close(static_cast<int>(handle_));
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(other.handle_) {
  other.handle_ = ~std::uintptr_t{0};
}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    if (valid()) ::close(static_cast<int>(handle_));
    handle_ = other.handle_;
    other.handle_ = ~std::uintptr_t{0};
  }
  return *this;
}

bool UdpSocket::valid() const { return handle_ != ~std::uintptr_t{0}; }

Result<UdpSocket> UdpSocket::open(bool v6) {
  const int family = v6 ? AF_INET6 : AF_INET;
  int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error::of("не удалось открыть UDP-сокет: " + sysText(errno));
  UdpSocket s;
  s.handle_ = static_cast<std::uintptr_t>(fd);
  int size = kReceiveBuffer;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);  // a smaller grant is no fault
  // Bound at once to a free port of every address, so it can be waited on before its first send.
  UdpEndpoint any;
  any.v6 = v6;
  sockaddr_storage ss;
  socklen_t len = static_cast<socklen_t>(udpaddr::sockaddrOf(any, ss));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0)
    return Error::of("не удалось открыть UDP-сокет: " + sysText(errno));
  return s;
}

UdpSocket::Sent UdpSocket::sendTo(const UdpEndpoint& to, std::string_view datagram,
                                  std::string& error) {
  sockaddr_storage ss;
  socklen_t len = static_cast<socklen_t>(udpaddr::sockaddrOf(to, ss));
  for (;;) {
    ssize_t n = ::sendto(static_cast<int>(handle_), datagram.data(), datagram.size(),
                         MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&ss), len);
    if (n >= 0) return Sent::ok;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return Sent::later;
    error = sysText(errno);
    return Sent::failed;
  }
}

Result<bool> UdpSocket::receive(UdpEndpoint& from, std::string& datagram, std::size_t maxReply) {
  datagram.resize(kDatagramMax);
  for (;;) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ssize_t n = ::recvfrom(static_cast<int>(handle_), datagram.data(), datagram.size(),
                           MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&ss), &len);
    if (n >= 0) {
      datagram.resize(std::min(static_cast<std::size_t>(n), maxReply));
      from = udpaddr::endpointOf(ss);
      return true;
    }
    // An unconnected socket gets no port-unreachable reports on Linux; the check stays for the
    // systems that queue them anyway.
    if (errno == EINTR || errno == ECONNREFUSED) continue;
    datagram.clear();
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    return Error::of(sysText(errno));
  }
}

Error udpWait(std::span<UdpWaitItem> items, Clock::time_point until) {
  std::vector<pollfd> fds;
  fds.reserve(items.size());
  for (const auto& it : items) {
    short events = POLLIN;
    if (it.wantWrite) events |= POLLOUT;
    fds.push_back(pollfd{static_cast<int>(it.socket->handle_), events, 0});
  }
  for (;;) {
    int ready = ::poll(fds.data(), fds.size(), msLeft(until));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Error::of(sysText(errno));
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      // An error condition is reported as readable: the receive that follows says what it is.
      items[i].readable = fds[i].revents & (POLLIN | POLLERR);
      items[i].writable = fds[i].revents & POLLOUT;
    }
    return {};
  }
}

}  // namespace zentar
