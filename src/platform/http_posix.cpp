// HttpClient on libcurl. Implements: send (returns at the final response's headers), a body
// streamed from a per-request multi handle, the overall limit, redirects, Russian error texts.
//
// Each request gets its own easy and multi handle and runs on the calling thread: send drives
// the transfer until the final headers are in, then each body read drives it until bytes are
// there. Bytes curl delivers ahead of the reader wait in a bounded buffer; when that is full the
// transfer is paused, so memory does not grow with the body. No connection cache is shared
// between requests, so concurrent requests never touch each other's state.
#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/http.h"

#include "core/unicode.h"

namespace zentar {

namespace {

using Clock = std::chrono::steady_clock;

// How far curl may run ahead of the reader before the transfer pauses.
constexpr std::size_t kMaxBuffered = 1 << 20;

class CurlBody final : public httpdetail::StreamedBody {
 public:
  CurlBody(const HttpUrl& url, Clock::time_point deadline, std::chrono::milliseconds limit,
           std::chrono::milliseconds stall)
      : StreamedBody(deadline, limit, stall), url_(url) {}

  ~CurlBody() override {
    if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }

  // Sets up the transfer and runs it until the final response's headers are in.
  Error start(const HttpRequest& req, const HttpOptions& opts) {
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) return Error::of("не удалось начать HTTP-запрос: нет памяти");

    const std::string url = url_.origin() + url_.target;
    curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // With a stall limit the body has no overall limit: our own deadlines bound each step, and
    // curl must not end the transfer on its own.
    const long overall = opts.stallTimeout.count() > 0 ? 0L : static_cast<long>(limit().count());
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, overall);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, static_cast<long>(opts.maxRedirects));
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlBody::onData);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlBody::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);

    // curl's own default headers are switched off: the request carries only what we chose.
    headers_ = curl_slist_append(headers_, "Accept:");
    headers_ = curl_slist_append(headers_, "Expect:");
    const std::string type =
        "Content-Type:" + (req.contentType.empty() ? "" : " " + req.contentType);
    headers_ = curl_slist_append(headers_, type.c_str());
    for (const auto& [name, value] : req.headers) {
      const std::string line = name + ": " + value;
      headers_ = curl_slist_append(headers_, line.c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (!opts.userAgent.empty()) curl_easy_setopt(easy_, CURLOPT_USERAGENT, opts.userAgent.c_str());

    if (req.method == "HEAD") {
      curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else if (req.method != "GET" || !req.body.empty()) {
      // A POST keeps curl's usual redirect rules (301-303 continue as GET); other methods are
      // named as they are.
      if (req.method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, req.method.c_str());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(req.body.size()));
      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, req.body.c_str());
    }
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK)
      return Error::of("не удалось начать HTTP-запрос к " + url_.hostPort());

    while (!final_ && !done_) {
      if (Clock::now() >= deadline()) return Error::of(httpdetail::timeoutText(limit()));
      if (Error e = pump(); e.failed()) return e;
    }
    // Once the final headers are in, even a failed transfer is a response: its error belongs to
    // the body reads (a cut body is reported on the read that meets the cut).
    if (!final_) return curlError();
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    headersIn(req.method, static_cast<int>(code), length);
    return {};
  }

 protected:
  Result<std::size_t> readSome(char* buf, std::size_t n) override {
    while (pos_ == buf_.size()) {
      if (done_) return result_ == CURLE_OK ? Result<std::size_t>(std::size_t{0}) : curlError();
      if (Clock::now() >= deadline()) return Error::of(httpdetail::timeoutText(limit()));
      if (paused_) {
        // The reader has caught up: curl hands over the bytes it held back, through onData.
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
        continue;
      }
      if (Error e = pump(); e.failed()) return e;
    }
    const std::size_t count = std::min(n, buf_.size() - pos_);
    std::copy_n(buf_.data() + pos_, count, buf);
    pos_ += count;
    if (pos_ == buf_.size()) {
      buf_.clear();
      pos_ = 0;
    }
    return count;
  }

 private:
  // One round of the transfer: lets curl work, then waits for the network at most until the
  // deadline when nothing new came in.
  Error pump() {
    const std::size_t before = buf_.size();
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK)
      return Error::of("ошибка libcurl при обращении к " + url_.hostPort());
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = msg->data.result;
      }
    }
    if (!done_ && buf_.size() == before) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline() - Clock::now());
      const int ms = static_cast<int>(std::clamp<long long>(left.count() + 1, 1, 1000));
      curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
    }
    return {};
  }

  // Runs inside curl calls, which readSome makes only once every buffered byte has been read.
  static size_t onData(char* p, size_t size, size_t n, void* self) {
    auto* b = static_cast<CurlBody*>(self);
    b->final_ = true;  // curl hands over no body of a redirect it follows
    if (b->buf_.size() >= kMaxBuffered) {
      b->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    b->buf_.append(p, size * n);
    return size * n;
  }

  // Watches header blocks go by to see when the final response's headers are complete: a block
  // that is neither informational (1xx) nor a redirect curl will follow (3xx with Location).
  static size_t onHeader(char* p, size_t size, size_t n, void* self) {
    auto* b = static_cast<CurlBody*>(self);
    const std::string_view line(p, size * n);
    if (startsWithNoCaseAscii(line, "http/")) b->headerBytes_ = 0;
    b->headerBytes_ += line.size();
    if (b->headerBytes_ > httpdetail::kMaxHeaderBytes) {
      b->headerTooLong_ = true;
      return 0;  // curl ends the transfer with a write error
    }
    // The value of a header line, without the name, the blanks around it and the line end.
    auto value = [&](std::size_t nameLen) {
      std::string_view v = line.substr(nameLen);
      const std::size_t a = v.find_first_not_of(" \t");
      const std::size_t b = v.find_last_not_of(" \t\r\n");
      return a == std::string_view::npos || b < a ? std::string()
                                                  : std::string(v.substr(a, b - a + 1));
    };
    if (startsWithNoCaseAscii(line, "http/")) {
      b->etag_.clear();
      b->lastModified_.clear();
      b->contentRange_.clear();
      const std::size_t sp = line.find(' ');
      b->code_ =
          sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
      b->location_ = false;
    } else if (startsWithNoCaseAscii(line, "etag:")) {
      b->etag_ = value(5);
    } else if (startsWithNoCaseAscii(line, "last-modified:")) {
      b->lastModified_ = value(14);
    } else if (startsWithNoCaseAscii(line, "content-range:")) {
      b->contentRange_ = value(14);
    } else if (startsWithNoCaseAscii(line, "location:")) {
      b->location_ = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
    } else if (line == "\r\n" || line == "\n") {
      const bool info = b->code_ < 200;
      const bool redirect = b->code_ / 100 == 3 && b->location_;
      if (!info && !redirect) b->final_ = true;
    }
    return size * n;
  }

  Error curlError() const {
    const std::string where = url_.hostPort();
    if (headerTooLong_) return Error::of(httpdetail::headerTooLongText(where));
    switch (result_) {
      case CURLE_OPERATION_TIMEDOUT:
        return Error::of(httpdetail::timeoutText(limit()));
      case CURLE_COULDNT_RESOLVE_HOST:
        return Error::of("не удалось найти сервер " + url_.host);
      case CURLE_COULDNT_RESOLVE_PROXY:
        return Error::of("не удалось найти прокси-сервер");
      case CURLE_COULDNT_CONNECT:
        return Error::of("не удалось подключиться к " + where);
      case CURLE_TOO_MANY_REDIRECTS:
        return Error::of("слишком много перенаправлений");
      case CURLE_URL_MALFORMAT:
      case CURLE_UNSUPPORTED_PROTOCOL:
        // We check the request's own address first, so this is a redirect's Location or a
        // reply curl would not take as HTTP.
        if (code_ / 100 == 3 && location_)
          return Error::of("неверный адрес перенаправления от " + where);
        return Error::of("сервер " + where + " прислал неверный ответ HTTP");
      case CURLE_PEER_FAILED_VERIFICATION:
        return Error::of("ошибка TLS: сертификат сервера " + url_.host + " не прошёл проверку");
      case CURLE_SSL_CONNECT_ERROR:
      case CURLE_SSL_CERTPROBLEM:
      case CURLE_SSL_CIPHER:
      case CURLE_SSL_CACERT_BADFILE:
      case CURLE_SSL_ENGINE_NOTFOUND:
      case CURLE_SSL_ENGINE_SETFAILED:
      case CURLE_SSL_ENGINE_INITFAILED:
      case CURLE_SSL_ISSUER_ERROR:
      case CURLE_SSL_CRL_BADFILE:
      case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      case CURLE_SSL_INVALIDCERTSTATUS:
        return Error::of("ошибка TLS: не удалось установить защищённое соединение с " + where);
      case CURLE_SEND_ERROR:
        return Error::of("не удалось отправить запрос на " + where);
      case CURLE_GOT_NOTHING:
        return Error::of("сервер " + where + " закрыл соединение, не ответив");
      case CURLE_WEIRD_SERVER_REPLY:
        return Error::of("сервер " + where + " прислал неверный ответ HTTP");
      case CURLE_PARTIAL_FILE:
      case CURLE_RECV_ERROR:
        if (!final_) return Error::of("сервер " + where + " закрыл соединение, не ответив");
        return Error::of(httpdetail::cutText(received(), declared()));
      case CURLE_OUT_OF_MEMORY:
        // curl refuses a header line or block past its own limit (CURL_MAX_HTTP_HEADER) with
        // this code, before the final headers are in.
        if (!final_) return Error::of(httpdetail::headerTooLongText(where));
        return Error::of("не хватило памяти для ответа от " + where);
      case CURLE_BAD_CONTENT_ENCODING:
        return Error::of("сервер " + where + " прислал повреждённое тело ответа");
      default:
        return Error::of("ошибка HTTP-запроса к " + where + " (libcurl " + std::to_string(result_) +
                         ")");
    }
  }

  HttpUrl url_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string buf_;  // bytes delivered by curl, not yet read; the first pos_ of them are read
  std::size_t pos_ = 0;
  bool paused_ = false;
  bool final_ = false;  // the final response's headers are complete
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  int code_ = 0;
  bool location_ = false;
  std::size_t headerBytes_ = 0;  // of the current response's header block
  bool headerTooLong_ = false;
};

}  // namespace

struct HttpClient::Impl {};

HttpClient::HttpClient(HttpOptions opts) : opts_(opts), impl_(std::make_unique<Impl>()) {
  // curl_global_init is not itself thread-safe; the first client sets curl up for the process.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::send(const HttpRequest& req) const {
  const auto deadline = Clock::now() + opts_.timeout;
  auto url = parseHttpUrl(req.url);
  if (!url) return url.error();
  auto body = std::make_unique<CurlBody>(*url, deadline, opts_.timeout, opts_.stallTimeout);
  if (Error e = body->start(req, opts_); e.failed()) return e;
  return httpdetail::responseOf(std::move(body));
}

}  // namespace zentar
