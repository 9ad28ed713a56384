// The parts of the HTTP client that do not depend on the transport: addresses, the rules of a
// body (deadline, declared length), error texts and readAll.
#include "platform/http.h"

#include <array>

#include "core/host_port.h"
#include "core/unicode.h"

namespace zentar {

namespace {

// Bytes that may not stand bare in a request line.
bool needsEscape(unsigned char c) { return c <= 0x20 || c >= 0x7f; }

bool badHostByte(unsigned char c) {
  return c <= 0x20 || c == 0x7f || c == '%' || c == '\\' || c == '<' || c == '>' || c == '"';
}

}  // namespace

std::string HttpUrl::origin() const {
  std::string s = https ? "https://" : "http://";
  s += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != (https ? 443 : 80)) s += ":" + std::to_string(port);
  return s;
}

std::string HttpUrl::hostPort() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + std::to_string(port);
}

Result<HttpUrl> parseHttpUrl(std::string_view url) {
  const Error bad = Error::of("неверный адрес: " + std::string(url));
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return bad;
  HttpUrl u;
  const std::string_view scheme = url.substr(0, sep);
  if (equalsNoCaseAscii(scheme, "https"))
    u.https = true;
  else if (!equalsNoCaseAscii(scheme, "http"))
    return bad;

  std::string_view rest = url.substr(sep + 3);
  const std::size_t authEnd = rest.find_first_of("/?#");
  std::string_view auth = rest.substr(0, authEnd);
  rest = authEnd == std::string_view::npos ? std::string_view() : rest.substr(authEnd);

  // Credentials in the address would be sent by one platform and not by the other.
  if (auth.find('@') != std::string_view::npos) return bad;
  const HostPortText parts = splitHostPortText(auth);
  if (parts.fault != HostPortText::Fault::none) return bad;
  u.host = std::string(parts.host);
  if (u.host.empty()) return bad;
  for (unsigned char c : u.host)
    if (badHostByte(c)) return bad;

  u.port = u.https ? 443 : 80;
  if (parts.port && !parts.port->empty()) {
    const auto port = parsePortNumber(*parts.port);
    if (!port || *port < 1) return bad;
    u.port = *port;
  }

  rest = rest.substr(0, rest.find('#'));
  if (rest.empty() || rest.front() != '/') u.target = "/";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : rest) {
    if (needsEscape(c)) {
      u.target += '%';
      u.target += kHex[c >> 4];
      u.target += kHex[c & 15];
    } else {
      u.target += static_cast<char>(c);
    }
  }
  return u;
}

Result<std::string> readAll(HttpBody& body) {
  std::string out;
  std::array<char, 64 * 1024> buf;
  for (;;) {
    auto n = body.read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

namespace httpdetail {

std::string timeoutText(std::chrono::milliseconds limit) {
  // Seconds with a decimal comma, as a Russian reader writes them: "25 с", "0,5 с".
  const long long ms = limit.count();
  std::string s = std::to_string(ms / 1000);
  if (long long frac = ms % 1000) {
    std::string digits = std::to_string(1000 + frac).substr(1);
    while (digits.back() == '0') digits.pop_back();
    s += "," + digits;
  }
  return "превышено время ожидания ответа (" + s + " с)";
}

std::string cutText(std::int64_t got, std::int64_t declared) {
  std::string s = "соединение оборвалось: получено " + std::to_string(got);
  if (declared >= 0) s += " из " + std::to_string(declared);
  return s + " байт";
}

std::string headerTooLongText(const std::string& hostPort) {
  return "сервер " + hostPort + " прислал слишком длинные заголовки ответа";
}

std::int64_t owedLength(std::string_view method, int status, std::int64_t declared) {
  if (method == "HEAD" || status == 204 || status == 304) return -1;
  return declared;
}

StreamedBody::StreamedBody(std::chrono::steady_clock::time_point deadline,
                           std::chrono::milliseconds limit, std::chrono::milliseconds stall)
    : deadline_(deadline), limit_(limit), stall_(stall) {}

void StreamedBody::headersIn(std::string_view method, int status, std::int64_t length) {
  status_ = status;
  length_ = length;
  declared_ = owedLength(method, status, length);
}

HttpResponse responseOf(std::unique_ptr<StreamedBody> body) {
  HttpResponse resp;
  resp.status = body->status();
  resp.contentLength = body->length();
  resp.etag = body->etag();
  resp.lastModified = body->lastModified();
  resp.contentRange = body->contentRange();
  resp.body = std::move(body);
  return resp;
}

Result<std::size_t> StreamedBody::read(char* buf, std::size_t n) {
  if (failed_.failed()) return failed_;
  if (ended_ || n == 0) return std::size_t{0};
  // A stall limit gives every read its own deadline, so only silence fails, not length; the
  // transports wait on deadline() and word their time-out with limit().
  if (stall_.count() > 0) {
    deadline_ = std::chrono::steady_clock::now() + stall_;
    limit_ = stall_;
  }
  // The limit covers reading the whole body: bytes that arrived in time but are read late
  // still make the request late.
  if (std::chrono::steady_clock::now() >= deadline_) {
    failed_ = Error::of(timeoutText(limit_));
    return failed_;
  }
  auto got = readSome(buf, n);
  if (!got) {
    failed_ = got.error();
    return failed_;
  }
  if (*got == 0) {
    if (declared_ >= 0 && received_ < declared_) {
      failed_ = Error::of(cutText(received_, declared_));
      return failed_;
    }
    ended_ = true;
    return std::size_t{0};
  }
  received_ += static_cast<std::int64_t>(*got);
  return *got;
}

}  // namespace httpdetail

}  // namespace zentar
