/*
 * Talks to the test web service over HTTP. webBase() settles once where the service is, and
 * control() sends requests below /_ctl/ to it and turns anything but a 200 answer into an error.
 * The public calls report such errors as failures of the current test. A test normally takes a
 * prefix from webNamespace() first, puts files and rules under it, and reads the request log
 * afterwards.
 */
#include "support/test_web.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <random>

#include "platform/http.h"

namespace zentar::testing {

namespace {

using nlohmann::json;

const HttpClient& client() {
  static const HttpClient c;
  return c;
}

// Keeps the joined control address well formed: "a" becomes "/a", and an empty path becomes "/".
std::string withSlash(const std::string& path) {
  return !path.empty() && path[0] == '/' ? path : "/" + path;
}

// Sends one control request; on success returns the body of a 200 answer.
Result<std::string> control(const std::string& method, const std::string& path,
                            const std::string& body) {
  // With no service, webBase() has already failed the test; the error returned here makes the
  // caller add which operation was lost.
  const std::string& base = webBase();
  if (base.empty()) return Error::of("no test web service");
  auto res =
      client().send({method, base + path, body.empty() ? "" : "application/octet-stream", body});
  if (!res) return res.error();
  // The body is read before the status is checked, so that the error can quote what the service
  // said.
  auto text = readAll(*res->body);
  if (!text) return text.error();
  if (res->status != 200) {
    return Error::of(method + " " + path + " answered " + std::to_string(res->status) + ": " +
                     *text);
  }
  return *text;
}

}  // namespace

const std::string& webBase() {
  // Runs once per process, so changing the variable after the first call has no effect, and a
  // failed start is not tried again.
  static const Result<std::string> base = []() -> Result<std::string> {
    if (const char* env = std::getenv("ZENTAR_TEST_WEB"); env && *env) {
      std::string s = env;
      while (!s.empty() && s.back() == '/') s.pop_back();
      return s;
    }
    return detail::startLocalWeb();
  }();
  static const std::string none;
  if (!base) {
    ADD_FAILURE() << base.error().text();
    return none;
  }
  return *base;
}

std::string webNamespace() {
  // A random run id keeps two test binaries apart when they share one external service.
  static const std::string run = [] {
    std::random_device rd;
    // Two 32-bit draws fill 64 bits, printed as 16 hex digits; the buffer's 17th byte holds the
    // terminating null.
    std::uint64_t v = (std::uint64_t{rd()} << 32) ^ rd();
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return std::string(buf);
  }();
  static std::atomic<unsigned> counter{0};
  // The counter is atomic, so calls from several threads still get different numbers; the first
  // prefix ends in "-1".
  return "/t/" + run + "-" + std::to_string(++counter);
}

void webPutFile(const std::string& path, const std::string& content) {
  auto r = control("PUT", "/_ctl/files" + withSlash(path), content);
  if (!r) ADD_FAILURE() << "cannot put test file " << path << ": " << r.error().text();
}

void webPutRule(const std::string& path, const std::string& ruleJson) {
  auto r = control("PUT", "/_ctl/rules" + withSlash(path), ruleJson);
  if (!r) ADD_FAILURE() << "cannot put test rule for " << path << ": " << r.error().text();
}

std::vector<WebRequest> webRequests(const std::string& path) {
  auto r = control("GET", "/_ctl/requests" + withSlash(path), "");
  if (!r) {
    ADD_FAILURE() << "cannot read the requests of " << path << ": " << r.error().text();
    return {};
  }
  // With exceptions off, unreadable JSON gives a discarded value, which is not an array and so
  // fails the check below.
  json log = json::parse(*r, nullptr, false);
  if (!log.is_array()) {
    ADD_FAILURE() << "the request log of " << path << " is not a JSON array: " << *r;
    return {};
  }
  std::vector<WebRequest> out;
  for (const auto& e : log) {
    // Entries that are not objects are skipped; in the others a missing key leaves its field
    // empty.
    if (!e.is_object()) continue;
    WebRequest w;
    w.method = e.value("method", "");
    w.body = e.value("body", "");
    w.headers = e.value("headers", std::map<std::string, std::string>{});
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace zentar::testing
