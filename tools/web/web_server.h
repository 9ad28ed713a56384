// The local web service for tests and the demo: a site folder, /api/launcher, and test controls.
//
// Every request is answered in this order:
//  1. Control API (only with WebServerOptions::control):
//     PUT    /_ctl/files/<path>     the body becomes the file GET /<path> serves (before the site)
//     DELETE /_ctl/files/<path>     forgets it again
//     PUT    /_ctl/rules/<path>     a JSON rule (below) answers any method on /<path> from now on
//     DELETE /_ctl/rules/<path>     forgets it again
//     GET    /_ctl/requests/<path>  JSON array of the requests /<path> got, oldest first:
//                                   [{"method", "body", "headers": {lower-case name: value}}]
//     GET    /_redir/<n>/<rest>     302 to /_redir/<n-1>/<rest>; /_redir/0/<rest> goes to /<rest>
//  2. A rule installed for the path.
//  3. POST <prefix>/api/launcher: the friends query, answered from <prefix>/api/online.json
//     (a JSON array of {"nick", "server"}; missing means nobody is online).
//  4. GET or HEAD of an in-memory file, then of a file under siteDir; else 404 {"error":"not
//  found"}.
//
// Rule keys, all optional:
//   "status"         int, default 200 (302 with "redirect")
//   "body"           string
//   "contentType"    default: application/json when the body parses as JSON, otherwise
//                    application/octet-stream
//   "headers"        object of extra response headers (string values)
//   "delayMs"        wait before answering
//   "redirect"       path or absolute URL sent as Location
//   "repeat"         the body is sent this many times over (large bodies), default 1
//   "declaredLength" Content-Length to announce; when the body is shorter, the connection is
//                    closed after the body, so the client sees a truncated response
//   "chunked"        chunked transfer, no Content-Length
//   "stallAfter"     send this many body bytes, then nothing for "stallMs" (default 60000),
//                    then the rest; a stop of the server ends the stall and drops the connection
//   "file"           the body is what GET /<file> serves (an in-memory or site file), read when
//                    the rule answers: binary bodies that a JSON string cannot carry
//   "ranges"         answer "Range: bytes=S-" and "bytes=S-E" as a file server does: 206 with
//                    Content-Range, 416 past the end, unless If-Range is sent and differs from
//                    the rule's validator (its "ETag" header, else "Last-Modified"; a rule with
//                    neither never matches If-Range). Without it a Range is ignored (200, whole)
//   "contentRange"   sent in place of the true Content-Range of a 206
//   "cutAfter"       the connection is closed after this many body bytes of each answer
//   "rate"           at most this many body bytes per second
//   "times"          the rule answers this many requests (counted from its PUT), then the
//   "then"           nested rule answers the rest; with no "then" the path is served as usual
//
// The service never compresses, so the bytes a client receives are the stored bytes.
#pragma once

#include <memory>
#include <string>

namespace zentar::tools {

struct WebServerOptions {
  std::string siteDir;  // empty: no site folder, only in-memory files
  std::string host = "127.0.0.1";
  int port = 0;          // 0 picks a free port
  bool control = false;  // enables /_ctl/ and /_redir/
  bool verbose = false;  // one line per request on stdout
};

class WebServer {
 public:
  explicit WebServer(WebServerOptions opts);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Binds and serves on a background thread. False when the address cannot be bound.
  bool start();
  // The bound port, once started.
  int port() const;
  // Ends waits and stalls in progress, closes the listening socket and joins the workers.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zentar::tools
