// Downloading one file over HTTP into a local path, with progress.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/result.h"
#include "platform/http.h"

namespace zentar {

// Called with the bytes received so far and the total the server declared (only when that
// total is above 0). Runs on the downloading thread.
using DlProgress = std::function<void(std::int64_t received, std::int64_t total)>;

// The client downloads go through. Its 25 s bound connecting and the response headers, and then
// every stall of the body (no byte for 25 s), but not the whole transfer: a client build of a
// few hundred megabytes takes far longer than 25 s on an ordinary line. The configuration and
// friends requests keep httpClient() and its overall limit.
const HttpClient& downloadClient();

// GETs an absolute address into `target` through downloadClient(). Only status 200 succeeds;
// any other is "сервер вернул %d" and leaves the target untouched. On a 200 the target is
// created or truncated before the body arrives, and a later failure leaves what was written.
// Errors of the transport and of the file are returned unchanged. Background threads only.
Error dlTo(const std::string& url, const std::string& target, const DlProgress& progress = {});
Error dlTo(const HttpClient& client, const std::string& url, const std::string& target,
           const DlProgress& progress);

}  // namespace zentar
