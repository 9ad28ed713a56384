// The test side of the local web service: where it is, and its control API (files, rules and
// the log of requests), through the launcher's own HTTP client so it works on both targets.
//
// Linux starts the service in-process on first use. The Windows binary runs under Wine and
// cannot, so it needs ZENTAR_TEST_WEB pointing at a `zentar-web --control` started outside
// (scripts/test.sh does that); the variable also overrides the in-process service on Linux.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/result.h"

namespace zentar::testing {

// "http://127.0.0.1:PORT", no trailing slash. Fails the current test when there is no service.
const std::string& webBase();

// A fresh path prefix on every call ("/t/<run>-<n>"), so tests never see each other's files,
// rules or logged requests, even when several test runs share one service.
std::string webNamespace();

// GET `path` serves `content` from now on (path begins with "/").
void webPutFile(const std::string& path, const std::string& content);

// Any request to `path` is answered by the rule (a JSON object; keys in tools/web/web_server.h).
void webPutRule(const std::string& path, const std::string& ruleJson);

struct WebRequest {
  std::string method, body;
  std::map<std::string, std::string> headers;  // lower-case names
};

// The requests `path` has received, oldest first.
std::vector<WebRequest> webRequests(const std::string& path);

namespace detail {
// The platform's own service when ZENTAR_TEST_WEB is not set: its base address, or why not.
Result<std::string> startLocalWeb();
}  // namespace detail

}  // namespace zentar::testing
