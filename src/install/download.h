// Downloading one file over HTTP into a local path, with progress.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// Downloads that survive a bad line: packs, the client and the launcher build go through
// fetchFile. The bytes arrive in a partial file beside the target, named after the address,
// the server's validator (its strong ETag, else its Last-Modified) and the declared length, so
// a later try for the same address (after a cut, a stall past the limit, a close of the
// launcher or a restart) asks only for the rest: "Range: bytes=N-" with "If-Range: <validator>".
// A 206 whose Content-Range, length and validator fit continues the partial; a 200 (the server
// ignored the range, or the file changed) starts over, and so does any mismatch. An address
// has at most one partial: another one of it goes when a new one begins. A file without a
// validator or without a declared length cannot be resumed and starts over on each try.
//
// A transport error or a 5xx is tried again kFetchRetries times, after the pauses of
// kRetryPauses, each time resuming; `retryNote` is told each retry (1, 2, 3) before its pause,
// for the status line (retryLine). A 4xx or any other status, a file that cannot be written,
// a body longer than declared are not tried again. After the last try its error is returned,
// the same texts as dlTo's. On success the partial is moved over `target` (same folder, one
// rename) and nothing else stays; the caller removes the target once it is installed.
inline constexpr int kFetchRetries = 3;
inline constexpr std::array<std::chrono::milliseconds, kFetchRetries> kRetryPauses{
    std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10)};

// "Связь прервалась — повтор 2 из 3…": the status line during retry `retry` (1-based).
std::string retryLine(int retry);

// Returned when a download stops because the launcher is closing (cancelled between reads or
// during a pause); the partial stays for the next start.
inline constexpr const char* kDlStopped = "скачивание прервано: лаунчер закрывается";

// Tells every fetchFile of this process to stop at its next read or pause (the default
// `cancelled`): the window calls it when it closes. Once set it stays set.
void stopDownloads();
bool downloadsStopped();

// The pause between tries of every fetchFile that names none of its own (FetchOptions::pause):
// by default a sleep in short steps that ends as soon as the download is cancelled. Tests that
// go through the installs set one that records the pauses instead of waiting them out; an empty
// function puts the sleep back.
using RetryPause = std::function<void(std::chrono::milliseconds)>;
void setRetryPause(RetryPause pause);

struct FetchOptions {
  DlProgress progress;  // (received including a resumed part, declared whole size), as dlTo
  std::function<void(int retry)> retryNote;
  std::function<bool()> cancelled;  // default: downloadsStopped()
  // The world, for tests: the client (downloadClient() when null) and the pause between tries
  // (by default the process's, see setRetryPause).
  const HttpClient* client = nullptr;
  RetryPause pause;
  std::int64_t maxUndeclared = kDlMaxUndeclared;
};

// Background threads only.
Error fetchFile(const std::string& url, const std::string& target, const FetchOptions& opts = {});
// The callers' form: the real world, progress and the retry note.
Error fetchFile(const std::string& url, const std::string& target, const DlProgress& progress,
                const std::function<void(int retry)>& retryNote);

// A partial's name in its folder: "zentar_part_" + 16 hex digits of the address's hash + "-" +
// the declared length (or "n") + "-" + the validator in hex + ".part".
inline constexpr std::string_view kPartialStem = "zentar_part_";
std::string partialName(const std::string& url, std::int64_t length, const std::string& validator);
// Whether a name is a partial's; with `url`, a partial of that address.
bool isPartialName(std::string_view name, const std::string* url = nullptr);

// A fresh temporary file name in the system's temporary folder: `stem` + "-" + a tag unique to
// this call (random per process, counted within it) + `ext`. Two launchers, or two downloads
// in one, never share a file.
std::string uniqueTempPath(const std::string& stem, const std::string& ext);

}  // namespace zentar
