#include "install/download.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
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
  for (auto [size, name] : {Unit{std::int64_t{1} << 30, "ГиБ"}, Unit{std::int64_t{1} << 20, "МиБ"},
                            Unit{std::int64_t{1} << 10, "КиБ"}}) {
    if (n >= size && n % size == 0) return std::to_string(n / size) + " " + name;
  }
  return std::to_string(n) + " байт";
}

}  // namespace

const HttpClient& downloadClient() {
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
  auto readBody = [&](char* b, std::size_t n) -> Result<std::size_t> {
    auto got = body.read(b, n);
    if (!got) return got;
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
  if (err) return fail(err);
  if (report) progress(total, total);
  if (Error e = file->close()) {
    removeFile(target);
    return e;
  }
  return {};
}

std::string uniqueTempPath(const std::string& stem, const std::string& ext) {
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
