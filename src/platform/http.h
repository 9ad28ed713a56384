// The one HTTP client: requests with an overall time limit, redirects, and a streamed body.
//
// Linux: libcurl (http_posix.cpp). Windows: WinHTTP with the system proxy and certificate
// store (http_win.cpp). Calls block the calling thread; a client is safe to share between
// threads (each request has its own connection state). Error texts are Russian and say what
// failed (bad address, name lookup, connection, TLS, time-out, redirect limit, cut body).
//
// Headers on the wire: the request carries Host, Content-Length when there is a body, and
// Content-Type when HttpRequest::contentType is set, User-Agent when HttpOptions::userAgent is
// set, and the headers HttpRequest::headers names (a resumed download's Range and If-Range);
// nothing else of ours (no Accept, Expect or Cookie). Whatever the platform adds beyond that for
// its own transport (a proxy's headers, WinHTTP's Connection: Keep-Alive) is left as it is.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zentar {

struct HttpRequest {
  std::string method = "GET";
  std::string url;          // absolute http:// or https:// address
  std::string contentType;  // sent as Content-Type when not empty
  std::string body;
  // Further request headers (name, value), sent as given; only a resumed download uses them.
  std::vector<std::pair<std::string, std::string>> headers{};
};

// The response body, read as a stream. Not for use by two threads at once.
// Reading past the time limit fails with the time-out error. A body shorter than its declared
// length fails on the read that meets the early end. After an error every read repeats it.
// Destroying the body before its end drops the connection.
class HttpBody {
 public:
  virtual ~HttpBody() = default;
  // Reads up to n bytes into buf. Returns the count read; 0 means the body has ended.
  // Returns as soon as some bytes are there, so a count below n says nothing about the end.
  virtual Result<std::size_t> read(char* buf, std::size_t n) = 0;
};

struct HttpResponse {
  int status = 0;
  std::int64_t contentLength = -1;  // declared length; -1 when the server did not declare one
  // Of the final response, as sent (empty when absent): what a resumed download checks.
  std::string etag, lastModified, contentRange;
  std::unique_ptr<HttpBody> body;
};

struct HttpOptions {
  // Overall limit for one request: connecting, redirects, sending and reading the whole body.
  std::chrono::milliseconds timeout{25000};
  int maxRedirects = 10;  // redirects followed in a row; one more is an error
  // For long transfers (downloads of hundreds of megabytes): when above 0, `timeout` bounds the
  // request only up to the final response's headers, and the body may take as long as it
  // needs, failing with the time-out error only when no byte arrives for stallTimeout.
  std::chrono::milliseconds stallTimeout{0};
  // Sent as the User-Agent header when not empty; without it no User-Agent goes out.
  std::string userAgent{};
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions opts = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and returns once the final response's headers have arrived
  // (after following redirects). The body is then read through HttpResponse::body.
  // HTTP status codes are not errors: a 404 with its body is a normal response.
  Result<HttpResponse> send(const HttpRequest& req) const;

  const HttpOptions& options() const { return opts_; }

 private:
  HttpOptions opts_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads the rest of a body into a string. On a read error returns the error.
Result<std::string> readAll(HttpBody& body);

// An absolute http or https address split into what a request needs.
struct HttpUrl {
  bool https = false;
  std::string host;              // a name or a numeric address; an IPv6 address without brackets
  int port = 0;                  // the explicit port, or the scheme's default
  std::string target;            // path and query, starting with "/"; the fragment is dropped
  std::string origin() const;    // scheme://host[:port], as written in a request line's URL
  std::string hostPort() const;  // host:port, as error texts show it
};

// Splits an address. Fails with "неверный адрес: <url>" unless it is an absolute http or https
// address with a host (so a path alone, or a name without a scheme, is refused).
// Spaces and bytes outside ASCII in the path and query are percent-encoded, so both platforms
// put the same bytes on the wire.
Result<HttpUrl> parseHttpUrl(std::string_view url);

// Shared by the two implementations so that both targets report the same failures the same way.
namespace httpdetail {

std::string timeoutText(std::chrono::milliseconds limit);
std::string cutText(std::int64_t got, std::int64_t declared);  // declared -1: not declared
// The most the header block of one response may hold; past it the request fails with
// headerTooLongText, on both transports alike (curl's own limit is per line, Wine's WinHTTP
// has none).
inline constexpr std::size_t kMaxHeaderBytes = 100 * 1024;
std::string headerTooLongText(const std::string& hostPort);

// How many body bytes a response must carry: its declared length, except for the answers that
// carry no body whatever they declare (to HEAD, 204, 304); -1 when nothing is owed.
std::int64_t owedLength(std::string_view method, int status, std::int64_t declared);

// The rules every body follows whatever the transport: the overall deadline (or, with a stall
// limit, a deadline that each read moves to stall from now), the declared length checked at
// the end, and errors that repeat. Platforms supply readSome.
class StreamedBody : public HttpBody {
 public:
  StreamedBody(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds limit,
               std::chrono::milliseconds stall = std::chrono::milliseconds(0));
  Result<std::size_t> read(char* buf, std::size_t n) final;

  // Once the final headers are in: the status and the declared length (-1: none).
  int status() const { return status_; }
  std::int64_t length() const { return length_; }
  const std::string& etag() const { return etag_; }
  const std::string& lastModified() const { return lastModified_; }
  const std::string& contentRange() const { return contentRange_; }

 protected:
  // Reads the next bytes from the transport, waiting no later than deadline().
  // 0 is the transport's end; an early end against the declared length is checked here.
  virtual Result<std::size_t> readSome(char* buf, std::size_t n) = 0;
  std::chrono::steady_clock::time_point deadline() const { return deadline_; }
  std::chrono::milliseconds limit() const { return limit_; }
  std::int64_t received() const { return received_; }
  std::int64_t declared() const { return declared_; }
  // Called once the final headers of the answer to `method` are in; sets what the body owes.
  void headersIn(std::string_view method, int status, std::int64_t length);
  // The final response's validators and Content-Range, for responseOf.
  std::string etag_, lastModified_, contentRange_;

 private:
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::milliseconds limit_;
  std::chrono::milliseconds stall_;
  int status_ = 0;
  std::int64_t length_ = -1;
  std::int64_t declared_ = -1;
  std::int64_t received_ = 0;
  bool ended_ = false;
  Error failed_;
};

// The response of a body whose headers are in; the response owns the body.
HttpResponse responseOf(std::unique_ptr<StreamedBody> body);

}  // namespace httpdetail

}  // namespace zentar
