// The one HTTP client: requests with an overall time limit, redirects, and a streamed body.
//
// Linux: libcurl (http_posix.cpp). Windows: WinHTTP with the system proxy and certificate
// store (http_win.cpp). Calls block the calling thread; a client is safe to share between
// threads (each request has its own connection state). Error texts are Russian and say what
// failed (name lookup, connection, TLS, time-out, redirect limit, read).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/result.h"

namespace zentar {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::string contentType;  // sent as Content-Type when not empty (the only header we add)
  std::string body;
};

// The response body, read as a stream. Reading past the time limit fails with the time-out error.
class HttpBody {
 public:
  virtual ~HttpBody() = default;
  // Reads up to n bytes into buf. Returns the count read; 0 means the body has ended.
  virtual Result<std::size_t> read(char* buf, std::size_t n) = 0;
};

struct HttpResponse {
  int status = 0;
  std::int64_t contentLength = -1;  // declared length; -1 when the server did not declare one
  std::unique_ptr<HttpBody> body;
};

struct HttpOptions {
  // Overall limit for one request: connecting, redirects, sending and reading the whole body.
  std::chrono::milliseconds timeout{25000};
  int maxRedirects = 10;
};

class HttpClient {
 public:
  explicit HttpClient(HttpOptions opts = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends the request and returns once the final response's headers have arrived
  // (after following redirects). The body is then read through HttpResponse::body.
  Result<HttpResponse> send(const HttpRequest& req) const;

  const HttpOptions& options() const { return opts_; }

 private:
  HttpOptions opts_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Reads the rest of a body into a string. On a read error returns the error.
Result<std::string> readAll(HttpBody& body);

}  // namespace zentar
