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

// A body without a declared length is cut off here: no file the launcher fetches comes near
// it, and an endless body would otherwise fill the disk.
inline constexpr std::int64_t kDlMaxUndeclared = std::int64_t{4} << 30;

// GETs an absolute address into `target` through downloadClient(). Only status 200 succeeds;
// any other is "сервер вернул %d" and leaves the target untouched. On a 200 the target is
// created or truncated before the body arrives; a later failure removes it, so nothing half
// written stays behind. Errors of the transport and of the file (a full disk is "нет места на
// диске") are returned unchanged; a body that runs past its declared length fails with
// "сервер прислал больше данных, чем объявил (N байт)", and one without a declared length
// fails past `maxUndeclared` bytes with "файл больше <size> — скачивание остановлено".
// Background threads only.
Error dlTo(const std::string& url, const std::string& target, const DlProgress& progress = {});
Error dlTo(const HttpClient& client, const std::string& url, const std::string& target,
           const DlProgress& progress, std::int64_t maxUndeclared = kDlMaxUndeclared);

// The part of dlTo after a 200: streams `body` (declared length `total`, -1 when none) into
// `target` under the same rules.
Error dlBody(HttpBody& body, std::int64_t total, const std::string& target,
             const DlProgress& progress, std::int64_t maxUndeclared = kDlMaxUndeclared);

// A fresh temporary file name in the system's temporary folder: `stem` + "-" + a tag unique to
// this call (random per process, counted within it) + `ext`. Two launchers, or two downloads
// in one, never share a file.
std::string uniqueTempPath(const std::string& stem, const std::string& ext);

}  // namespace zentar
