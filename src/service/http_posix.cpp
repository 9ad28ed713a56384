// The HTTP side on libmicrohttpd: its own listen socket (so port 0 can report the port taken), a
// pool of epoll threads, and per request a small record from the headers to the access-log line.
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "core/host_port.h"
#include "service/http.h"

namespace zentar::service {

using Clock = std::chrono::steady_clock;

void logLine(std::string_view text) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
  std::string line = stamp;
  line += text;
  line += '\n';
  // One write: lines under PIPE_BUF reach a pipe or the journal whole.
  std::size_t at = 0;
  while (at < line.size()) {
    const ssize_t n = ::write(2, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

std::string accessLine(std::string_view method, std::string_view path, int status,
                       double seconds) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  auto safe = [&](std::string_view s, std::size_t max) {
    for (std::size_t i = 0; i < s.size() && i < max; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x20 || c == 0x7F || c == ' ' || c == '\\') {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
    if (s.size() > max) out += "…";
  };
  safe(method, 16);
  out += ' ';
  safe(path, 200);
  char tail[64];
  if (status)
    std::snprintf(tail, sizeof tail, " %d %.3fms", status, seconds * 1000);
  else
    std::snprintf(tail, sizeof tail, " - %.3fms (оборван)", seconds * 1000);
  out += tail;
  return out;
}

namespace {

// What one request carries from its headers to its access-log line.
struct Request {
  Clock::time_point start = Clock::now();
  std::string method;
  std::string path;
  std::string body;
  bool tooLarge = false;  // the body grew past kBodyMax: the rest is read and dropped
  int status = 0;         // 0 until an answer is queued
};

}  // namespace

// The answers before any snapshot. A reference, so that `snap ? *snap : noRound()` reads the
// shared snapshot in place: with a temporary in the other branch, the conditional would copy the
// whole snapshot (every server and every seat) for each request.
namespace {
const Snapshot& noRound() {
  static const Snapshot empty;
  return empty;
}
}  // namespace

struct HttpService::Impl {
  HttpOptions opts;
  Metrics* metrics = nullptr;
  SnapshotSource snapshot;
  MHD_Daemon* daemon = nullptr;
  int listenFd = -1;
  std::uint16_t port = 0;
  std::atomic<int> inFlight{0};
  std::atomic<bool> stopping{false};

  MHD_Result answer(MHD_Connection* c, Request& r, int status, std::string_view body,
                    const char* type = "application/json; charset=utf-8",
                    const char* allow = nullptr) {
    MHD_Response* resp = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!resp) return MHD_NO;
    MHD_add_response_header(resp, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    MHD_add_response_header(resp, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (allow) MHD_add_response_header(resp, MHD_HTTP_HEADER_ALLOW, allow);
    if (stopping.load()) MHD_add_response_header(resp, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(status), resp);
    MHD_destroy_response(resp);
    if (ok == MHD_YES) r.status = status;
    return ok;
  }

  MHD_Result error(MHD_Connection* c, Request& r, int status, std::string_view text,
                   const char* allow = nullptr) {
    return answer(c, r, status, errorJson(text), "application/json; charset=utf-8", allow);
  }

  MHD_Result handle(MHD_Connection* c, const char* url, const char* method, const char* upload,
                    std::size_t* uploadSize, void** cls) {
    auto* r = static_cast<Request*>(*cls);
    if (!r) {
      r = new Request;
      r->method = method ? method : "";
      r->path = url ? url : "";
      *cls = r;
      inFlight.fetch_add(1);
      // A body announced too large is refused before a byte of it is read (the connection is
      // then closed, as the rest is never read). Everything else is answered once the request is
      // in whole: an answer queued at the headers would close a keep-alive connection.
      if (const char* len =
              MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long n = std::strtoull(len, &end, 10);
        if (errno || end == len || n > kBodyMax)
          return error(c, *r, 400, "тело запроса больше 64 КиБ");
      }
      return MHD_YES;
    }
    if (*uploadSize) {
      if (Clock::now() - r->start > std::chrono::seconds(opts.timeoutSeconds)) {
        // A body that dribbles in slower than the time-out allows: cut, not waited for.
        return MHD_NO;
      }
      if (!r->tooLarge && r->body.size() + *uploadSize <= kBodyMax) {
        r->body.append(upload, *uploadSize);
      } else {
        r->tooLarge = true;
        r->body.clear();
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    if (r->status) return MHD_YES;  // answered at the headers already
    return route(c, *r);
  }

  MHD_Result route(MHD_Connection* c, Request& r) {
    const std::string& m = r.method;
    const bool get = m == "GET" || m == "HEAD";
    if (r.path == "/api/launcher") {
      if (m != "POST") return error(c, r, 405, "метод не поддерживается: нужен POST", "POST");
      if (r.tooLarge) return error(c, r, 400, "тело запроса больше 64 КиБ");
      const auto snap = snapshot();
      const Reply reply = friendsReply(snap ? *snap : noRound(), r.body);
      return answer(c, r, reply.status, reply.body);
    }
    if (r.path == "/api/servers" || r.path == "/healthz" || r.path == "/metrics") {
      if (!get) return error(c, r, 405, "метод не поддерживается: нужен GET", "GET, HEAD");
      if (r.path == "/metrics")
        return answer(c, r, 200, metrics->text(), "text/plain; version=0.0.4; charset=utf-8");
      const auto snap = snapshot();
      if (r.path == "/healthz") {
        std::string body = "{\"ok\":true,\"servers\":";
        body += std::to_string(snap ? snap->servers.size() : 0);
        body += ",\"answering\":" + std::to_string(snap ? snap->answering : 0) + "}";
        return answer(c, r, 200, body);
      }
      return answer(c, r, 200, serversJson(snap ? *snap : noRound()));
    }
    return error(c, r, 404, "нет такого адреса");
  }

  void completed(void** cls, MHD_RequestTerminationCode) {
    auto* r = static_cast<Request*>(*cls);
    if (!r) return;
    *cls = nullptr;
    const double seconds = std::chrono::duration<double>(Clock::now() - r->start).count();
    logLine(accessLine(r->method, r->path, r->status, seconds));
    metrics->request(r->status, seconds);
    delete r;
    inFlight.fetch_sub(1);
  }
};

namespace {

MHD_Result onRequest(void* cls, MHD_Connection* c, const char* url, const char* method,
                     const char* /*version*/, const char* upload, std::size_t* uploadSize,
                     void** conCls) {
  try {
    return static_cast<HttpService::Impl*>(cls)->handle(c, url, method, upload, uploadSize,
                                                        conCls);
  } catch (...) {
    return MHD_NO;  // out of memory: the connection is closed, the daemon goes on
  }
}

void onCompleted(void* cls, MHD_Connection*, void** conCls, MHD_RequestTerminationCode toe) {
  static_cast<HttpService::Impl*>(cls)->completed(conCls, toe);
}

void onMhdError(void*, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  std::string text = buf;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  logLine("libmicrohttpd: " + text);
}

// A listening TCP socket on HOST:PORT.
Result<int> listenOn(const std::string& address, std::uint16_t& port) {
  const HostPortText hp = splitHostPortText(address);
  const std::optional<int> p = hp.port ? parsePortNumber(*hp.port) : std::nullopt;
  if (hp.fault != HostPortText::Fault::none || hp.host.empty() || !p)
    return Error::of("адрес для --listen должен быть ХОСТ:ПОРТ: " + address);
  const std::string host(hp.host), service = std::string(*hp.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (int e = getaddrinfo(host.c_str(), service.c_str(), &hints, &list))
    return Error::of("не удалось разобрать адрес " + address + ": " + gai_strerror(e));
  std::string why;
  int fd = -1;
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (a->ai_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
      why = std::strerror(errno);
      ::close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  if (fd < 0) return Error::of("не удалось слушать " + address + ": " + why);
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
  port = ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port)
                                  : ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  return fd;
}

}  // namespace

HttpService::HttpService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<std::unique_ptr<HttpService>> HttpService::start(const HttpOptions& opts, Metrics& metrics,
                                                        SnapshotSource snapshot) {
  auto impl = std::make_unique<Impl>();
  impl->opts = opts;
  impl->metrics = &metrics;
  impl->snapshot = std::move(snapshot);
  auto fd = listenOn(opts.listen, impl->port);
  if (!fd) return fd.error();
  impl->listenFd = *fd;
  unsigned threads = opts.threads ? opts.threads : std::max(1u, std::thread::hardware_concurrency());
  impl->daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG, 0,
      nullptr, nullptr, &onRequest, impl.get(),
      // First, so that every message of the library goes through it.
      MHD_OPTION_EXTERNAL_LOGGER, &onMhdError, nullptr,
      MHD_OPTION_LISTEN_SOCKET, impl->listenFd,
      MHD_OPTION_THREAD_POOL_SIZE, threads,
      MHD_OPTION_CONNECTION_LIMIT, opts.connectionLimit,
      MHD_OPTION_CONNECTION_TIMEOUT, opts.timeoutSeconds,
      // Request line and headers of one request: a larger set is refused by the library. The
      // library fills each connection's whole area, so this is also what an open connection
      // costs: 16 KiB (twice nginx's own header buffer) keeps 1,000 connections under 30 MB.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<std::size_t>(16 * 1024),
      MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, impl.get(),
      MHD_OPTION_END);
  if (!impl->daemon) {
    ::close(impl->listenFd);
    return Error::of("libmicrohttpd не запустился на " + opts.listen);
  }
  return std::unique_ptr<HttpService>(new HttpService(std::move(impl)));
}

HttpService::~HttpService() { stop(std::chrono::milliseconds(0)); }

std::uint16_t HttpService::port() const { return impl_->port; }

void HttpService::stop(std::chrono::milliseconds grace) {
  if (!impl_->daemon) return;
  impl_->stopping.store(true);
  const MHD_socket fd = MHD_quiesce_daemon(impl_->daemon);
  if (fd != MHD_INVALID_SOCKET) ::close(fd);
  const auto until = Clock::now() + grace;
  while (impl_->inFlight.load() > 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  MHD_stop_daemon(impl_->daemon);
  impl_->daemon = nullptr;
}

}  // namespace zentar::service
