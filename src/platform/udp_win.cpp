// The UDP exchange on Winsock. Implements: Winsock start-up once per process, resolution through
// GetAddrInfoW, a connected socket with port-unreachable reports switched off, the deadline by
// select, and a datagram longer than the buffer cut to the buffer.
//
// Without SIO_UDP_CONNRESET switched off, Windows ends the next receive with WSAECONNRESET
// when the peer's host reports the port closed. Where the switch is not honoured (older Wine),
// the receive loop still treats that error as "nothing yet".
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <vector>

#include "platform/udp.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

using Clock = std::chrono::steady_clock;

// _WSAIOW(IOC_VENDOR, 12); MinGW's headers do not carry it.
constexpr DWORD kSioUdpConnReset = 0x9800000C;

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
  BOOL report = FALSE;
  DWORD ignored = 0;
  WSAIoctl(s.get(), kSioUdpConnReset, &report, sizeof report, nullptr, 0, &ignored, nullptr,
           nullptr);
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
    int n = ::recv(s.get(), buf.data(), static_cast<int>(maxReply), 0);
    if (n >= 0) return std::string(buf.data(), static_cast<std::size_t>(n));
    int err = WSAGetLastError();
    // A longer datagram fills the buffer and reports WSAEMSGSIZE; its head is the answer.
    if (err == WSAEMSGSIZE) return std::string(buf.data(), maxReply);
    if (err == WSAECONNRESET || err == WSAEWOULDBLOCK || err == WSAEINTR) continue;
    return Error::of("не удалось получить ответ от " + address + ": " + wsaText(err));
  }
}

}  // namespace zentar
