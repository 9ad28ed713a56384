#include "install/download.h"

#include <memory>
#include <vector>

#include "core/format.h"
#include "install/out_file.h"

namespace zentar {

namespace {

constexpr std::size_t kChunk = 131072;  // one transfer buffer, whatever the file's size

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
           const DlProgress& progress) {
  HttpRequest req;
  req.url = url;
  auto resp = client.send(req);
  if (!resp) return resp.error();
  // The body is closed after the file on every way out: `file` is declared after `body`.
  std::unique_ptr<HttpBody> body = std::move(resp->body);
  if (resp->status != 200) return Error::of(format("сервер вернул %d", resp->status));
  const std::int64_t total = resp->contentLength;
  const bool report = progress && total > 0;

  auto file = install::OutFile::create(target);
  if (!file) return file.error();
  std::vector<char> buf(kChunk);
  std::int64_t received = 0;
  auto readBody = [&body](char* b, std::size_t n) { return body->read(b, n); };
  Error err = file->copyFrom(readBody, buf, [&](std::size_t n) {
    received += static_cast<std::int64_t>(n);
    if (report) progress(received, total);
  });
  if (err) return err;
  if (report) progress(total, total);
  return file->close();
}

}  // namespace zentar
