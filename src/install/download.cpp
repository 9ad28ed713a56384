/*
 * Downloads a file over HTTP in two ways. dlTo and dlBody stream straight into the target and
 * remove it on failure. fetchFile writes a partial beside the target, and its retry loop calls
 * fetchOnce, which looks for a partial of the same address, asks for the rest when it can, and
 * moves the finished file over the target. The partial's name carries all that resuming needs
 * apart from its size on disk, so partialName, isPartialName and parsePartial must agree on its
 * layout. The stop flag, the set of busy addresses and the retry pause are shared by the whole
 * process.
 */
#include "install/download.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "core/format.h"
#include "install/out_file.h"
#include "platform/file.h"
#include "platform/sys.h"

namespace zentar {

namespace {

constexpr std::size_t kChunk = 131072;  // one transfer buffer, whatever the file's size

// A size as a player reads it: whole GiB, MiB or KiB when it is one, else bytes.
std::string sizeText(std::int64_t n) {
  struct Unit {
    std::int64_t size;
    const char* name;
  };
  // Largest unit first, so the first exact divisor wins: 4294967296 gives "4 ГиБ", 1610612736 is
  // no whole GiB and gives "1536 МиБ", and 1000 stays in bytes.
  for (auto [size, name] : {Unit{std::int64_t{1} << 30, "ГиБ"}, Unit{std::int64_t{1} << 20, "МиБ"},
                            Unit{std::int64_t{1} << 10, "КиБ"}}) {
    if (n >= size && n % size == 0) return std::to_string(n / size) + " " + name;
  }
  return std::to_string(n) + " байт";
}

}  // namespace

const HttpClient& downloadClient() {
  // Built on the first call and then shared; C++ makes the initialisation of a local static
  // thread-safe.
  static const HttpClient client([] {
    HttpOptions o;
    o.timeout = std::chrono::seconds(25);
    o.stallTimeout = std::chrono::seconds(25);
    return o;
  }());
  return client;
}

Error dlTo(const std::string& url, const std::string& target, const DlProgress& progress) {
  return dlTo(downloadClient(), url, target, progress);
}

Error dlTo(const HttpClient& client, const std::string& url, const std::string& target,
           const DlProgress& progress, std::int64_t maxUndeclared) {
  HttpRequest req;
  req.url = url;
  auto resp = client.send(req);
  if (!resp) return resp.error();
  if (resp->status != 200) return Error::of(format("сервер вернул %d", resp->status));
  return dlBody(*resp->body, resp->contentLength, target, progress, maxUndeclared);
}

Error dlBody(HttpBody& body, std::int64_t total, const std::string& target,
             const DlProgress& progress, std::int64_t maxUndeclared) {
  const bool report = progress && total > 0;
  // A declared length of 0 is a real limit: the first byte received is already too many. Only a
  // negative total means undeclared.
  const std::int64_t limit = total >= 0 ? total : maxUndeclared;
  auto file = install::OutFile::create(target);
  if (!file) return file.error();
  // Every way out but success closes the file and removes it.
  auto fail = [&](Error e) {
    (void)file->close();
    removeFile(target);
    return e;
  };
  std::vector<char> buf(kChunk);
  // The body may not outgrow what it declared, nor the cap when it declared nothing.
  std::int64_t taken = 0;
  // The check sits in the reader, so a chunk that breaks the limit is refused before it can be
  // written.
  auto readBody = [&](char* b, std::size_t n) -> Result<std::size_t> {
    auto got = body.read(b, n);
    if (!got) return got;
    // Compared with what is left: with 100 declared and 90 taken, a read of 20 exceeds 10 and
    // fails.
    if (static_cast<std::int64_t>(*got) > limit - taken) {
      if (total >= 0)
        return Error::of(format("сервер прислал больше данных, чем объявил (%d байт)", total));
      return Error::of("файл больше " + sizeText(maxUndeclared) + " — скачивание остановлено");
    }
    taken += static_cast<std::int64_t>(*got);
    return got;
  };
  std::int64_t received = 0;
  Error err = file->copyFrom(readBody, buf, [&](std::size_t n) {
    received += static_cast<std::int64_t>(n);
    if (report) progress(received, total);
  });
  if (err.failed()) return fail(err);
  if (report) progress(total, total);
  // `fail` is not used here because it would close the file a second time.
  if (Error e = file->close(); e.failed()) {
    removeFile(target);
    return e;
  }
  return {};
}

namespace {

// Atomic because it is set on one thread and read on the downloading ones.
std::atomic<bool> stopped{false};

constexpr std::size_t kMaxValidator = 64;  // longer ones would make the name too long to resume
constexpr const char* kHex = "0123456789abcdef";

// Validators may hold quotes and other characters that file names cannot, hence hex: "ab" becomes
// "6162". The unsigned char keeps bytes above 127 from giving a negative index.
std::string hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The inverse of `hex`; an odd length or anything but lowercase hex digits gives nullopt, and
// empty text gives an empty string.
std::optional<std::string> unhex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const char* hi = std::strchr(kHex, text[i]);
    const char* lo = std::strchr(kHex, text[i + 1]);
    // strchr also finds the terminating zero, so a NUL in the text yields a pointer to the end of
    // kHex; the tests of *hi and *lo refuse that.
    if (!hi || !lo || !*hi || !*lo) return std::nullopt;
    out += static_cast<char>((hi - kHex) * 16 + (lo - kHex));
  }
  return out;
}

// FNV-1a, 64 bits: a stable short key of an address (the partial's name, not a check of its
// bytes: the server's validator and length decide whether a partial fits).
std::string addressKey(const std::string& url) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : url) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char out[17];
  // Zero-padded to 16 digits because isPartialName and parsePartial cut the key out at fixed
  // positions.
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// The validator a range may be asked against: a strong ETag, else Last-Modified. A weak ETag
// never matches If-Range, so it does not count.
std::string validatorOf(const HttpResponse& r) {
  // rfind with position 0 tests only the start of the string.
  if (!r.etag.empty() && r.etag.rfind("W/", 0) != 0) return r.etag;
  return r.lastModified;
}

// What the name and the disk tell about a partial: `length` is the declared whole size, -1 for
// "n", and `size` the bytes already held. A partial as large as its length is not resumable, since
// no range is left to ask for.
struct Partial {
  std::string path;
  std::int64_t length = -1;
  std::string validator;
  std::int64_t size = 0;
  bool resumable() const { return length > 0 && !validator.empty() && size > 0 && size < length; }
};

std::optional<Partial> parsePartial(const std::string& dir, std::string_view name) {
  if (!isPartialName(name)) return std::nullopt;
  // 17 is the 16 digits of the key and the dash after it; isPartialName has already proved the
  // name long enough.
  std::string_view rest = name.substr(kPartialStem.size() + 17);
  rest.remove_suffix(5);  // ".part"
  const std::size_t dash = rest.find('-');
  Partial p;
  p.path = joinPath(dir, name);
  const std::string_view len = rest.substr(0, dash);
  // stoll cannot overflow or meet a non-digit: isPartialName lets through 1 to 18 decimal digits
  // or "n".
  if (len != "n") p.length = std::stoll(std::string(len));
  p.validator = unhex(rest.substr(dash + 1)).value_or("");
  std::error_code ec;
  const auto size = std::filesystem::file_size(fsPath(p.path), ec);
  // An unreadable size counts as 0, which makes the partial not resumable, and fetchOnce then
  // removes it.
  p.size = ec ? 0 : static_cast<std::int64_t>(size);
  return p;
}

// One try's outcome: success, or an error and whether another try may help.
struct Try {
  Error error;
  bool again = false;
};

// Content-Range "bytes FIRST-LAST/TOTAL" exactly as a continuation of `p` must read.
bool continues(const std::string& contentRange, const Partial& p) {
  return contentRange == "bytes " + std::to_string(p.size) + "-" + std::to_string(p.length - 1) +
                             "/" + std::to_string(p.length);
}

// One request: resumes the address's partial in `dir` when it can, else starts over.
Try fetchOnce(const HttpClient& client, const std::string& url, const std::string& target,
              const std::string& dir, const FetchOptions& o,
              const std::function<bool()>& cancelled) {
  std::optional<Partial> part;
  for (const std::string& name : folderNames(dir)) {
    if (!isPartialName(name, &url)) continue;
    auto p = parsePartial(dir, name);
    // The first resumable partial is kept and every other one of this address is deleted.
    if (p && p->resumable() && !part) {
      part = p;
    } else if (p) {
      removeFile(p->path);  // another validator, complete, empty or not resumable: of no use
    }
  }
  // Runs at most twice: each `continue` first clears `part`, and without it the 206 and 416
  // branches cannot be taken, so the second answer is either a 200 or an error.
  for (;;) {
    HttpRequest req;
    req.url = url;
    if (part) {
      // If-Range makes the server send the rest only while the validator still matches; otherwise
      // it answers 200 with the whole file, so two versions are not joined.
      req.headers = {{"Range", "bytes=" + std::to_string(part->size) + "-"},
                     {"If-Range", part->validator}};
    }
    auto resp = client.send(req);
    if (!resp) return {resp.error(), true};
    std::int64_t base = 0, total = resp->contentLength;
    std::string path;
    bool resumable = true;
    if (part && resp->status == 206) {
      const std::string v = validatorOf(*resp);
      const bool fits =
          continues(resp->contentRange, *part) &&
          (resp->contentLength < 0 || resp->contentLength == part->length - part->size) &&
          (v.empty() || v == part->validator);
      if (!fits) {
        // Not the rest of what we hold: start over with the whole file.
        resp->body.reset();
        removeFile(part->path);
        part.reset();
        continue;
      }
      base = part->size;
      // From here `total` is the whole file, not the rest, because the limit and the progress
      // below count from the start of the file.
      total = part->length;
      path = part->path;
    } else if (part && resp->status == 416) {
      resp->body.reset();
      removeFile(part->path);
      part.reset();
      continue;
    } else if (resp->status == 200) {
      // A 200 carries the file from its first byte, so the held bytes are dropped before a new
      // partial is made.
      if (part) removeFile(part->path);
      std::string v = validatorOf(*resp);
      // The name then carries no validator and `resumable` turns false, so a cut removes this
      // partial and the next try starts over.
      if (v.size() > kMaxValidator) v.clear();
      resumable = total > 0 && !v.empty();
      path = joinPath(dir, partialName(url, resp->contentLength, v));
    } else {
      // Server errors may pass and are worth another try; a status such as 404 ends the download.
      return {Error::of(format("сервер вернул %d", resp->status)), resp->status >= 500};
    }

    const bool report = o.progress && total > 0;
    const std::int64_t limit = total >= 0 ? total : o.maxUndeclared;
    auto opened = base > 0 ? install::OutFile::append(path) : install::OutFile::create(path);
    if (!opened) return {opened.error(), false};
    install::OutFile& file = *opened;
    // A cut or a close keeps a resumable partial for the next try; anything else removes it.
    auto stop = [&](Error e, bool keepPart, bool again) -> Try {
      const Error closed = file.close();
      if (!resumable || !keepPart || closed.failed()) removeFile(path);
      return {e, again};
    };
    std::vector<char> buf(kChunk);
    // Starts at the resumed size, so progress continues from where it was and the limit covers the
    // old bytes too.
    std::int64_t got = base;
    for (;;) {
      // Asked between reads only, so a read that is waiting for data has to return before the stop
      // takes effect.
      if (cancelled()) return stop(Error::of(kDlStopped), true, false);
      auto n = resp->body->read(buf.data(), buf.size());
      if (!n) return stop(n.error(), true, true);
      if (*n == 0) break;
      if (static_cast<std::int64_t>(*n) > limit - got) {
        Error e =
            total >= 0
                ? Error::of(format("сервер прислал больше данных, чем объявил (%d байт)", total))
                : Error::of("файл больше " + sizeText(o.maxUndeclared) +
                            " — скачивание остановлено");
        // The bytes cannot belong to the declared file, so they are not kept for resuming.
        return stop(e, false, false);
      }
      if (Error e = file.write(buf.data(), *n); e.failed()) return stop(e, false, false);
      got += static_cast<std::int64_t>(*n);
      if (report) o.progress(got, total);
    }
    if (report) o.progress(total, total);
    if (Error e = file.close(); e.failed()) {
      removeFile(path);
      return {e, false};
    }
    // Done only after a successful close, so the target is not replaced until the whole file has
    // been written out.
    if (Error e = install::moveOver(path, target); e.failed()) {
      removeFile(path);
      return {e, false};
    }
    return {};
  }
}

std::mutex busyMu;
std::set<std::string> busy;  // addresses a fetchFile of this process is downloading

}  // namespace

std::string retryLine(int retry) {
  return "Связь прервалась — повтор " + std::to_string(retry) + " из " +
         std::to_string(kFetchRetries) + "…";
}

void stopDownloads() { stopped = true; }
bool downloadsStopped() { return stopped; }

namespace {
std::mutex pauseMu;
RetryPause processPause;
}  // namespace

void setRetryPause(RetryPause pause) {
  std::lock_guard lock(pauseMu);
  processPause = std::move(pause);
}

std::string partialName(const std::string& url, std::int64_t length, const std::string& validator) {
  return std::string(kPartialStem) + addressKey(url) + "-" +
         (length >= 0 ? std::to_string(length) : std::string("n")) + "-" + hex(validator) + ".part";
}

bool isPartialName(std::string_view name, const std::string* url) {
  constexpr std::string_view ext = ".part";
  // The shortest name has one length character and no validator: 12 + 17 + 1 + 1 + 5 = 36
  // characters. The fixed offsets below rely on this check.
  if (name.size() < kPartialStem.size() + 17 + 1 + 1 + ext.size()) return false;
  if (name.substr(0, kPartialStem.size()) != kPartialStem) return false;
  if (name.substr(name.size() - ext.size()) != ext) return false;
  const std::string_view key = name.substr(kPartialStem.size(), 16);
  if (key.find_first_not_of(kHex) != std::string_view::npos ||
      name[kPartialStem.size() + 16] != '-')
    return false;
  if (url && key != addressKey(*url)) return false;
  std::string_view rest = name.substr(kPartialStem.size() + 17);
  rest.remove_suffix(ext.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0) return false;
  const std::string_view len = rest.substr(0, dash);
  // At most 18 digits keep the number inside 64 bits for parsePartial.
  if (len != "n" &&
      (len.size() > 18 || len.find_first_not_of("0123456789") != std::string_view::npos))
    return false;
  // An empty validator is accepted, so partials that cannot be resumed are still recognised and
  // cleared away.
  return unhex(rest.substr(dash + 1)).has_value();
}

Error fetchFile(const std::string& url, const std::string& target, const FetchOptions& o) {
  const HttpClient& client = o.client ? *o.client : downloadClient();
  const std::function<bool()> cancelled =
      o.cancelled ? o.cancelled : [] { return downloadsStopped(); };
  {
    // Two downloads of one address in this process would write one partial: the second goes
    // the plain way.
    std::lock_guard lock(busyMu);
    if (!busy.insert(addressKey(url)).second) {
      return dlTo(client, url, target, o.progress, o.maxUndeclared);
    }
  }
  // Takes the address out of `busy` on every return below, so that a later download of it can use
  // the partial again.
  struct Release {
    std::string key;
    ~Release() {
      std::lock_guard lock(busyMu);
      busy.erase(key);
    }
  } release{addressKey(url)};

  // The caller's own pause comes first, then the process's, then the sleep. The process's is
  // copied under the lock and called outside it, so a long pause does not block setRetryPause.
  RetryPause pause = o.pause;
  if (!pause) {
    std::lock_guard lock(pauseMu);
    pause = processPause;
  }
  if (!pause) {
    pause = [&](std::chrono::milliseconds wait) {
      const auto until = std::chrono::steady_clock::now() + wait;
      // Sleeping in 50 ms steps lets a closing launcher end even the 10 s pause almost at once.
      while (!cancelled() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
  }
  const std::string dir = dirName(target);
  // Four tries at most: failures with `retry` 0, 1 and 2 pause 2, 5 and 10 seconds, and the one
  // with 3 returns its error, so the index into kRetryPauses stays within 0 to 2.
  for (int retry = 0;; ++retry) {
    // Also catches a stop that cut the pause short, before another request is sent.
    if (cancelled()) return Error::of(kDlStopped);
    Try t = fetchOnce(client, url, target, dir, o, cancelled);
    if (t.error.ok()) return {};
    if (!t.again || retry == kFetchRetries) return t.error;
    if (o.retryNote) o.retryNote(retry + 1);
    pause(kRetryPauses[static_cast<std::size_t>(retry)]);
  }
}

Error fetchFile(const std::string& url, const std::string& target, const DlProgress& progress,
                const std::function<void(int retry)>& retryNote) {
  FetchOptions o;
  o.progress = progress;
  o.retryNote = retryNote;
  return fetchFile(url, target, o);
}

std::string uniqueTempPath(const std::string& stem, const std::string& ext) {
  // Drawn once per process; the atomic counter then separates calls, also from several threads.
  // With a draw of 1a2b3c4d the first two tags are "1a2b3c4d-0" and "1a2b3c4d-1".
  static const std::uint32_t run = [] {
    std::random_device rd;
    return static_cast<std::uint32_t>(rd());
  }();
  static std::atomic<std::uint32_t> count{0};
  char tag[32];
  std::snprintf(tag, sizeof tag, "%08x-%u", static_cast<unsigned>(run),
                static_cast<unsigned>(count++));
  return joinPath(tempDir(), stem + "-" + tag + ext);
}

}  // namespace zentar
