// The web service on cpp-httplib: one catch-all handler per method that dispatches by path,
// rules streamed through content providers so that bodies can be cut, chunked or stalled.
#include "web/web_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

namespace zentar::tools {

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kCtlFiles = "/_ctl/files/";
constexpr const char* kCtlRules = "/_ctl/rules/";
constexpr const char* kCtlRequests = "/_ctl/requests/";
constexpr const char* kRedir = "/_redir/";
constexpr const char* kFriendsApi = "/api/launcher";
constexpr std::size_t kPiece = 64 * 1024;

struct Rule {
  int status = 200;
  bool hasStatus = false;
  std::string body;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
  long long delayMs = 0;
  std::string redirect;
  bool hasRedirect = false;
  long long declaredLength = -1;
  bool chunked = false;
  long long stallAfter = -1;
  long long stallMs = 60000;
  long long repeat = 1;
  std::string file;  // the body is this served file's content instead of `body`
  bool hasFile = false;
  bool ranges = false;
  std::string contentRange;  // sent in place of the true Content-Range of a 206
  bool hasContentRange = false;
  long long cutAfter = -1;
  long long rate = 0;  // bytes per second; 0 is no limit
  long long times = -1;
  std::shared_ptr<const Rule> then;
};

struct Logged {
  std::string method;
  std::string body;
  std::map<std::string, std::string> headers;
};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Lower case for the nicknames the launcher sends: ASCII and the Cyrillic capitals
// U+0400..U+042F, which is all a test peer needs. Byte-wise on UTF-8: those are 0xD0 0x80..0xAF.
std::string lowerNick(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (b >= 'A' && b <= 'Z') {
      out += static_cast<char>(b + 0x20);
    } else if (b == 0xD0 && next >= 0x80 && next <= 0xAF) {
      if (next <= 0x8F) {  // Ѐ..Џ → ѐ..џ
        out += "\xD1";
        out += static_cast<char>(next + 0x10);
      } else if (next <= 0x9F) {  // А..П → а..п
        out += "\xD0";
        out += static_cast<char>(next + 0x20);
      } else {  // Р..Я → р..я
        out += "\xD1";
        out += static_cast<char>(next - 0x20);
      }
      ++i;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string contentTypeFor(const std::string& path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return "application/octet-stream";
  }
  static const std::map<std::string, std::string> types = {
      {".json", "application/json"},
      {".zip", "application/zip"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".png", "image/png"},
      {".exe", "application/octet-stream"},
      {".html", "text/html; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
  };
  auto it = types.find(lowerAscii(path.substr(dot)));
  return it == types.end() ? "application/octet-stream" : it->second;
}

// Paths reach us percent-decoded, so "%2e%2e" and "%5c" are caught here too.
bool safePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  if (path.find('\\') != std::string::npos || path.find('\0') != std::string::npos) return false;
  std::size_t start = 1;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// Location values are built from decoded paths; put back the escapes a client expects.
std::string encodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("/-._~!$&'()*+,;=:@").find(static_cast<char>(c)) !=
                               std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void answerJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void answerError(httplib::Response& res, int status, const std::string& text) {
  answerJson(res, status, json{{"error", text}});
}

std::optional<std::string> readFile(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads an integer key that must not be negative; false when present with another type.
bool readCount(const json& j, const char* key, long long& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_number_integer() || it->get<long long>() < 0) return false;
  out = it->get<long long>();
  return true;
}

bool readString(const json& j, const char* key, std::string& out, bool* seen = nullptr) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  if (seen) *seen = true;
  return true;
}

// Parses a rule; on a bad value returns the name of the key at fault in `bad`.
std::optional<Rule> parseRule(const json& j, std::string& bad) {
  if (j.is_discarded() || !j.is_object()) {
    bad = "правило должно быть JSON-объектом";
    return std::nullopt;
  }
  Rule r;
  long long status = -1;
  auto fail = [&](const char* key) {
    bad = std::string("неверное значение ключа ") + key;
    return std::nullopt;
  };
  if (!readCount(j, "status", status) || (status != -1 && (status < 100 || status > 999))) {
    return fail("status");
  }
  if (status != -1) {
    r.status = static_cast<int>(status);
    r.hasStatus = true;
  }
  if (!readString(j, "body", r.body)) return fail("body");
  if (!readString(j, "contentType", r.contentType)) return fail("contentType");
  if (!readString(j, "redirect", r.redirect, &r.hasRedirect)) return fail("redirect");
  if (!readCount(j, "delayMs", r.delayMs)) return fail("delayMs");
  if (!readCount(j, "declaredLength", r.declaredLength)) return fail("declaredLength");
  if (!readCount(j, "stallAfter", r.stallAfter)) return fail("stallAfter");
  if (!readCount(j, "stallMs", r.stallMs)) return fail("stallMs");
  if (!readCount(j, "repeat", r.repeat)) return fail("repeat");
  if (!readString(j, "file", r.file, &r.hasFile)) return fail("file");
  if (!readString(j, "contentRange", r.contentRange, &r.hasContentRange))
    return fail("contentRange");
  if (!readCount(j, "cutAfter", r.cutAfter)) return fail("cutAfter");
  if (!readCount(j, "rate", r.rate)) return fail("rate");
  if (!readCount(j, "times", r.times)) return fail("times");
  if (auto it = j.find("ranges"); it != j.end()) {
    if (!it->is_boolean()) return fail("ranges");
    r.ranges = it->get<bool>();
  }
  if (auto it = j.find("then"); it != j.end()) {
    std::string inner;
    auto then = parseRule(*it, inner);
    if (!then) {
      bad = "then: " + inner;
      return std::nullopt;
    }
    r.then = std::make_shared<const Rule>(std::move(*then));
  }
  if (auto it = j.find("chunked"); it != j.end()) {
    if (!it->is_boolean()) return fail("chunked");
    r.chunked = it->get<bool>();
  }
  if (auto it = j.find("headers"); it != j.end()) {
    if (!it->is_object()) return fail("headers");
    for (const auto& [name, value] : it->items()) {
      if (!value.is_string()) return fail("headers");
      r.headers.emplace_back(name, value.get<std::string>());
    }
  }
  if (r.contentType.empty() && r.hasFile) r.contentType = contentTypeFor(r.file);
  if (r.contentType.empty()) {
    bool isJson = !r.body.empty() && !json::parse(r.body, nullptr, false).is_discarded();
    r.contentType = isJson ? "application/json" : "application/octet-stream";
  }
  if (r.hasRedirect && !r.hasStatus) r.status = 302;
  return r;
}

}  // namespace

struct WebServer::Impl {
  WebServerOptions opts;
  httplib::Server svr;
  std::thread listener;
  int port = 0;
  std::atomic<bool> listenEnded{false};

  std::mutex mu;  // guards files, rules and log
  std::map<std::string, std::string> files;
  std::map<std::string, std::shared_ptr<const Rule>> rules;
  std::map<std::string, std::vector<Logged>> log;
  std::map<std::string, long long> answered;  // requests a path's rule has taken since its PUT

  std::mutex stopMu;
  std::condition_variable stopCv;
  bool stopping = false;

  std::mutex printMu;

  // Waits ms milliseconds; false when the server began stopping meanwhile.
  bool pause(long long ms) {
    std::unique_lock lk(stopMu);
    return !stopCv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    const bool isControl = opts.control && startsWith(path, "/_ctl/");
    std::shared_ptr<const Rule> rule;
    if (!isControl) {
      std::lock_guard lk(mu);
      record(req);
      if (auto it = rules.find(path); it != rules.end()) rule = pick(it->second, answered[path]++);
    }
    // httplib would compress JSON and text for a client that offers gzip, and every byte count
    // a test checks would be off. Dropped after logging, so the log still shows what was sent;
    // the request object is httplib's local, ours to change while the handler runs.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    if (isControl) {
      control(req, res);
      return;
    }
    if (rule) {
      // A rule answers ranges itself ("ranges"), or not at all: httplib would otherwise cut
      // every answer to the range asked for.
      auto& own = const_cast<httplib::Request&>(req);
      const std::string range = own.get_header_value("Range");
      const std::string ifRange = own.get_header_value("If-Range");
      own.ranges.clear();
      applyRule(*rule, range, ifRange, res);
    } else if (opts.control && startsWith(path, kRedir) &&
               (req.method == "GET" || req.method == "HEAD")) {
      redirectChain(path, res);
    } else if (req.method == "POST" && endsWith(path, kFriendsApi)) {
      friends(req, path.substr(0, path.size() - std::string(kFriendsApi).size()), res);
    } else if (req.method == "GET" || req.method == "HEAD") {
      serveFile(path, res);
    } else {
      answerError(res, 404, "not found");
    }
  }

  // The rule that answers the n-th request (from 0) since the rule was put: a rule with "times"
  // answers that many, then its "then" goes on; past the last one the path is served as usual.
  static std::shared_ptr<const Rule> pick(std::shared_ptr<const Rule> rule, long long n) {
    while (rule && rule->times >= 0 && n >= rule->times) {
      n -= rule->times;
      rule = rule->then;
    }
    return rule;
  }

  void record(const httplib::Request& req) {
    Logged entry{req.method, req.body, {}};
    for (const auto& [name, value] : req.headers) {
      // httplib adds the peer's and our own address as pseudo-headers; they were never sent.
      if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
          name == "LOCAL_PORT") {
        continue;
      }
      auto& slot = entry.headers[lowerAscii(name)];
      slot = slot.empty() ? value : slot + ", " + value;
    }
    log[req.path].push_back(std::move(entry));
  }

  void control(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    auto target = [&](const char* prefix) { return path.substr(std::string(prefix).size() - 1); };
    std::lock_guard lk(mu);
    if (startsWith(path, kCtlFiles) && req.method == "PUT") {
      files[target(kCtlFiles)] = req.body;
    } else if (startsWith(path, kCtlFiles) && req.method == "DELETE") {
      files.erase(target(kCtlFiles));
    } else if (startsWith(path, kCtlRules) && req.method == "PUT") {
      std::string bad;
      auto rule = parseRule(json::parse(req.body, nullptr, false), bad);
      if (!rule) return answerError(res, 400, bad);
      rules[target(kCtlRules)] = std::make_shared<const Rule>(std::move(*rule));
      answered.erase(target(kCtlRules));
    } else if (startsWith(path, kCtlRules) && req.method == "DELETE") {
      rules.erase(target(kCtlRules));
      answered.erase(target(kCtlRules));
    } else if (startsWith(path, kCtlRequests) && req.method == "GET") {
      json out = json::array();
      if (auto it = log.find(target(kCtlRequests)); it != log.end()) {
        for (const auto& e : it->second) {
          out.push_back({{"method", e.method}, {"body", e.body}, {"headers", e.headers}});
        }
      }
      // Bodies may hold any bytes; replace what is not UTF-8 rather than fail the whole log.
      res.status = 200;
      res.set_content(out.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
      return;
    } else {
      return answerError(res, 404, "not found");
    }
    answerJson(res, 200, json{{"ok", true}});
  }

  void redirectChain(const std::string& path, httplib::Response& res) {
    std::string rest = path.substr(std::string(kRedir).size());
    auto slash = rest.find('/');
    std::string count = rest.substr(0, slash);
    if (slash == std::string::npos || count.empty() || count.size() > 6 ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return answerError(res, 404, "not found");
    }
    int n = std::stoi(count);
    std::string next =
        n == 0 ? rest.substr(slash) : kRedir + std::to_string(n - 1) + rest.substr(slash);
    res.set_redirect(encodePath(next), 302);
  }

  // The rule's validator, as If-Range names it: its ETag header, else its Last-Modified.
  static std::string validatorOf(const Rule& r) {
    std::string lastModified;
    for (const auto& [name, value] : r.headers) {
      if (lowerAscii(name) == "etag") return value;
      if (lowerAscii(name) == "last-modified") lastModified = value;
    }
    return lastModified;
  }

  // "bytes=S-" or "bytes=S-E", one range only; false for anything else.
  static bool parseRange(const std::string& h, std::size_t& first, std::size_t& last) {
    if (h.rfind("bytes=", 0) != 0 || h.find(',') != std::string::npos) return false;
    const std::string spec = h.substr(6);
    const std::size_t dash = spec.find('-');
    if (dash == std::string::npos || dash == 0) return false;
    auto digits = [](const std::string& t) {
      return !t.empty() && t.size() < 19 &&
             std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    if (!digits(a) || (!b.empty() && !digits(b))) return false;
    first = static_cast<std::size_t>(std::stoull(a));
    last = b.empty() ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(std::stoull(b));
    return last >= first;
  }

  void applyRule(const Rule& rule, const std::string& range, const std::string& ifRange,
                 httplib::Response& res) {
    if (rule.delayMs > 0 && !pause(rule.delayMs)) {
      answerError(res, 503, "сервер останавливается");
      return;
    }
    res.status = rule.status;
    for (const auto& [name, value] : rule.headers) res.set_header(name, value);
    if (rule.hasRedirect) res.set_header("Location", rule.redirect);

    // Copy the rule: it may be replaced while the body is still being sent.
    auto copy = std::make_shared<Rule>(rule);
    if (copy->hasFile) copy->body = fileAt(copy->file).value_or("");
    std::shared_ptr<const Rule> r = copy;
    auto stalled = std::make_shared<bool>(false);
    const std::size_t total = r->body.size() * static_cast<std::size_t>(r->repeat);

    // A range is answered when it is asked for and If-Range, if sent, names the validator.
    std::size_t from = 0, count = total;
    std::size_t first = 0, last = 0;
    if (r->ranges && r->status == 200 && parseRange(range, first, last) &&
        (ifRange.empty() || ifRange == validatorOf(*r))) {
      if (first >= total) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(total));
        res.set_content("", r->contentType);
        return;
      }
      last = std::min(last, total - 1);
      from = first;
      count = last - first + 1;
      res.status = 206;
      res.set_header("Content-Range", r->hasContentRange
                                          ? r->contentRange
                                          : "bytes " + std::to_string(first) + "-" +
                                                std::to_string(last) + "/" + std::to_string(total));
    }

    auto started = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    // Writes the next piece of this answer's body (offset counts from the answer's first byte);
    // false ends the response, which closes the connection when bytes are still owed.
    auto piece = [this, r, stalled, from, count, started](std::size_t offset, std::size_t room,
                                                          httplib::DataSink& sink) {
      auto stallAt = static_cast<std::size_t>(r->stallAfter);
      if (r->stallAfter >= 0 && offset == stallAt && !*stalled) {
        *stalled = true;
        if (!pause(r->stallMs)) return false;
      }
      if (offset >= count) return false;
      if (r->cutAfter >= 0 && offset >= static_cast<std::size_t>(r->cutAfter)) return false;
      std::size_t n = std::min({room, kPiece, count - offset});
      if (r->stallAfter >= 0 && offset < stallAt) n = std::min(n, stallAt - offset);
      if (r->cutAfter >= 0) n = std::min(n, static_cast<std::size_t>(r->cutAfter) - offset);
      if (r->rate > 0) {
        // Pieces of a twentieth of a second, each sent no earlier than the rate allows.
        n = std::min(n, std::max<std::size_t>(1, static_cast<std::size_t>(r->rate / 20)));
        const auto now = std::chrono::steady_clock::now();
        if (!*started) *started = now;
        const auto due = **started + std::chrono::milliseconds(static_cast<long long>(
                                         offset * 1000 / static_cast<std::size_t>(r->rate)));
        if (due > now) {
          const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now);
          if (!pause(wait.count() + 1)) return false;
        }
      }
      std::string buf;
      buf.reserve(n);
      while (buf.size() < n) {
        std::size_t at = (from + offset + buf.size()) % r->body.size();
        buf.append(r->body, at, std::min(n - buf.size(), r->body.size() - at));
      }
      return sink.write(buf.data(), buf.size());
    };

    if (r->chunked) {
      res.set_chunked_content_provider(r->contentType,
                                       [piece, count](std::size_t offset, httplib::DataSink& sink) {
                                         if (offset >= count) {
                                           sink.done();
                                           return true;
                                         }
                                         return piece(offset, kPiece, sink);
                                       });
      return;
    }
    std::size_t length =
        r->declaredLength >= 0 ? static_cast<std::size_t>(r->declaredLength) : count;
    if (length == 0) {
      res.set_content("", r->contentType);
      return;
    }
    // httplib asks for bytes until `length` is reached; running out of body first closes the
    // connection, which is how a truncated response looks on the wire.
    res.set_content_provider(length, r->contentType, piece);
  }

  void friends(const httplib::Request& req, const std::string& prefix, httplib::Response& res) {
    json q = json::parse(req.body, nullptr, false);
    if (q.is_discarded() || !q.is_object())
      return answerError(res, 400, "тело запроса — не JSON-объект");
    auto act = q.find("act");
    if (act == q.end() || !act->is_string() || *act != "friends_online") {
      return answerError(res, 400, "неизвестное действие");
    }
    auto nicks = q.find("nicks");
    if (nicks == q.end() || !nicks->is_array() ||
        !std::all_of(nicks->begin(), nicks->end(), [](const json& n) { return n.is_string(); })) {
      return answerError(res, 400, "nicks должен быть массивом строк");
    }

    json online = json::array();
    if (auto text = fileAt(prefix + "/api/online.json")) {
      online = json::parse(*text, nullptr, false);
      if (online.is_discarded() || !online.is_array()) {
        return answerError(res, 500, "api/online.json — не JSON-массив");
      }
    }
    json found = json::object();
    for (const auto& nick : *nicks) {
      std::string key = lowerNick(nick.get<std::string>());
      for (const auto& player : online) {
        auto name = player.find("nick");
        if (!player.is_object() || name == player.end() || !name->is_string() ||
            lowerNick(name->get<std::string>()) != key) {
          continue;
        }
        json member = json::object();
        if (auto server = player.find("server"); server != player.end() && server->is_string()) {
          member["server"] = *server;
        }
        found[key] = member;
        break;
      }
    }
    answerJson(res, 200, json{{"found", found}});
  }

  // An in-memory file first, then the site folder.
  std::optional<std::string> fileAt(const std::string& path) {
    {
      std::lock_guard lk(mu);
      if (auto it = files.find(path); it != files.end()) return it->second;
    }
    if (opts.siteDir.empty() || !safePath(path)) return std::nullopt;
    return readFile(fs::path(opts.siteDir) / path.substr(1));
  }

  void serveFile(const std::string& path, httplib::Response& res) {
    if (!safePath(path)) return answerError(res, 403, "путь запрещён");
    auto content = fileAt(path);
    if (!content) return answerError(res, 404, "not found");
    res.status = 200;
    res.set_content(*content, contentTypeFor(path));
  }
};

WebServer::WebServer(WebServerOptions opts) : impl_(std::make_unique<Impl>()) {
  impl_->opts = std::move(opts);
}

WebServer::~WebServer() { stop(); }

bool WebServer::start() {
  Impl& s = *impl_;
  // Stalled and delayed answers hold a worker each, and clients keep connections open;
  // the default pool (8 on a small machine) would starve a test that opens a few of them.
  s.svr.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // httplib's default sets SO_REUSEPORT, which lets a second server bind a taken port.
  s.svr.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  s.svr.set_keep_alive_timeout(2);
  auto handler = [&s](const httplib::Request& req, httplib::Response& res) { s.handle(req, res); };
  s.svr.Get(".*", handler);
  s.svr.Post(".*", handler);
  s.svr.Put(".*", handler);
  s.svr.Patch(".*", handler);
  s.svr.Delete(".*", handler);
  s.svr.Options(".*", handler);
  if (s.opts.verbose) {
    s.svr.set_logger([&s](const httplib::Request& req, const httplib::Response& res) {
      std::lock_guard lk(s.printMu);
      std::printf("%s %s -> %d\n", req.method.c_str(), req.path.c_str(), res.status);
      std::fflush(stdout);
    });
  }

  if (s.opts.port == 0) {
    s.port = s.svr.bind_to_any_port(s.opts.host);
    if (s.port < 0) return false;
  } else {
    if (!s.svr.bind_to_port(s.opts.host, s.opts.port)) return false;
    s.port = s.opts.port;
  }
  s.listener = std::thread([&s] {
    s.svr.listen_after_bind();
    s.listenEnded = true;
  });
  // stop() only reaches a server that is already running, so do not return before it is.
  while (!s.svr.is_running() && !s.listenEnded)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return s.svr.is_running();
}

int WebServer::port() const { return impl_->port; }

void WebServer::stop() {
  Impl& s = *impl_;
  {
    std::lock_guard lk(s.stopMu);
    s.stopping = true;
  }
  s.stopCv.notify_all();
  s.svr.stop();
  if (s.listener.joinable()) s.listener.join();
}

}  // namespace zentar::tools
