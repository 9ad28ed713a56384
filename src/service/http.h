// The presence daemon's HTTP side: libmicrohttpd serves the API from the latest snapshot, with its
// connection limit and time-outs, one access-log line per request on standard error and the
// request counters in Metrics. Linux only (http_posix.cpp).
//
//   POST /api/launcher   the friends query (friendsReply)
//   GET  /api/servers    the last round (serversJson)
//   GET  /healthz        {"ok":true,…} while the daemon runs
//   GET  /metrics        Metrics::text()
// Another method on these paths is a 405 with "Allow"; another path a 404; both with a JSON error.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"
#include "service/metrics.h"
#include "service/presence.h"

namespace zentar::service {

struct HttpOptions {
  std::string listen = "127.0.0.1:8080";  // HOST:PORT; port 0 takes a free one
  // A connection idle this long is closed, and a request whose body has not arrived whole this
  // long after its headers is cut.
  unsigned timeoutSeconds = 10;
  // Connections open at once, over all threads; more wait in the listen queue.
  unsigned connectionLimit = 4096;
  unsigned threads = 0;  // 0: one per processor
};

// The snapshot the answers read: the latest round's, shared with the round thread.
using SnapshotSource = std::function<std::shared_ptr<const Snapshot>()>;

class HttpService {
 public:
  // Binds and starts serving. Fails with the reason (address in use, bad address, no threads).
  static Result<std::unique_ptr<HttpService>> start(const HttpOptions& opts, Metrics& metrics,
                                                    SnapshotSource snapshot);
  ~HttpService();  // stops at once (stop with no grace)
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  std::uint16_t port() const;
  // Stops taking connections, lets the requests already begun finish (for at most `grace`),
  // then closes every connection. Answers given meanwhile say "Connection: close".
  void stop(std::chrono::milliseconds grace);

  struct Impl;

 private:
  explicit HttpService(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// One access-log line: "<method> <path> <status> <milliseconds>ms", control characters in the
// path escaped and the path cut at 200 bytes. Never a body, so never a nickname.
std::string accessLine(std::string_view method, std::string_view path, int status, double seconds);

// Writes one line to standard error with one write call, prefixed with the local date and time,
// so lines from several threads never interleave.
void logLine(std::string_view text);

}  // namespace zentar::service
