// HttpClient on WinHTTP. Implements: one asynchronous session per client (system proxy, system
// certificate store, WinHTTP's own connection reuse), send (returns at the final response's
// headers), a streamed body, the overall limit, redirects, Russian error texts.
//
// WinHTTP runs in its asynchronous mode so that the overall limit holds exactly: every step
// (sending, waiting for headers, each read) is started and then awaited on the caller's thread
// no longer than the deadline. At the deadline the request handle is closed, which cancels what
// is pending; the step's state lives in a shared Call that WinHTTP's callbacks may still touch
// until it reports the handle closed, so the caller can return at once. (Wine does not always
// report a handle closed whose response never came; such a Call, a few hundred bytes, stays.)
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <vector>

#include "platform/http.h"
#include "platform/utf16_win.h"

namespace zentar {

namespace {

using Clock = std::chrono::steady_clock;

// The state of one request that WinHTTP's callback threads share with the caller.
struct Call {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;  // the pending step has completed
  DWORD error = 0;    // its error, 0 on success
  DWORD bytes = 0;    // bytes available or read
  int redirects = 0;
  std::string sendBody;        // must outlive a send that the caller abandoned
  std::vector<char> chunk;     // the same for a read
  std::shared_ptr<Call> self;  // keeps the Call alive until WinHTTP reports the handle closed
};

void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* call = reinterpret_cast<Call*>(context);
  if (!call) return;
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    std::shared_ptr<Call> last;  // released after the lock, possibly freeing the Call
    std::lock_guard lock(call->mu);
    last = std::move(call->self);
    return;
  }
  std::lock_guard lock(call->mu);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_REDIRECT:
      ++call->redirects;
      return;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      call->bytes = *static_cast<DWORD*>(info);
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      call->bytes = length;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      call->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      if (call->error == 0) call->error = ERROR_WINHTTP_INTERNAL_ERROR;
      break;
    default:
      return;
  }
  call->done = true;
  call->cv.notify_all();
}

std::wstring queryText(HINTERNET request, DWORD what) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return {};
  text.resize(size / sizeof(wchar_t));
  return text;
}

class WinBody final : public httpdetail::StreamedBody {
 public:
  WinBody(const HttpUrl& url, Clock::time_point deadline, std::chrono::milliseconds limit,
          std::chrono::milliseconds stall)
      : StreamedBody(deadline, limit, stall), url_(url), call_(std::make_shared<Call>()) {}

  ~WinBody() override { close(); }

  Error start(HINTERNET session, const HttpRequest& req, const HttpOptions& opts) {
    maxRedirects_ = opts.maxRedirects;
    connect_ =
        WinHttpConnect(session, widen(url_.host).c_str(), static_cast<INTERNET_PORT>(url_.port), 0);
    if (!connect_) return failure(GetLastError());
    // Our address is already escaped as it must go on the wire: WinHTTP must not escape it again.
    const DWORD flags = (url_.https ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
                        WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    request_ = WinHttpOpenRequest(connect_, widen(req.method).c_str(), widen(url_.target).c_str(),
                                  nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags);
    if (!request_) return failure(GetLastError());

    const DWORD events = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_REDIRECT |
                         WINHTTP_CALLBACK_FLAG_HANDLES;
    if (WinHttpSetStatusCallback(request_, onStatus, events, 0) == WINHTTP_INVALID_STATUS_CALLBACK)
      return failure(GetLastError());
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(call_.get());
    if (!WinHttpSetOption(request_, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
      return failure(GetLastError());
    call_->self = call_;

    DWORD noCookies = WINHTTP_DISABLE_COOKIES;
    WinHttpSetOption(request_, WINHTTP_OPTION_DISABLE_FEATURE, &noCookies, sizeof noCookies);
    DWORD redirects = static_cast<DWORD>(std::max(opts.maxRedirects, 0));
    WinHttpSetOption(request_, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                     sizeof redirects);
    // WinHTTP's own per-step limits must not cut in before ours (its receive default is 30 s).
    const int ms = static_cast<int>(
        std::min<long long>(std::max(limit(), opts.stallTimeout).count(), 0x7fffffff));
    WinHttpSetTimeouts(request_, ms, ms, ms, ms);

    std::wstring headers;
    if (!req.contentType.empty()) headers = L"Content-Type: " + widen(req.contentType) + L"\r\n";
    for (const auto& [name, value] : req.headers)
      headers += widen(name) + L": " + widen(value) + L"\r\n";
    call_->sendBody = req.body;
    const auto size = static_cast<DWORD>(call_->sendBody.size());
    if (Error e = step([&] {
          return WinHttpSendRequest(
              request_, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
              static_cast<DWORD>(headers.size()),
              size ? call_->sendBody.data() : WINHTTP_NO_REQUEST_DATA, size, size, context);
        }); e.failed())
      return e;
    if (Error e = step([&] { return WinHttpReceiveResponse(request_, nullptr); }); e.failed()) {
      return e;
    }
    // Windows stops at its own limit (ERROR_WINHTTP_HEADER_SIZE_OVERFLOW), Wine at none: ours
    // holds on both.
    DWORD rawBytes = 0;
    WinHttpQueryHeaders(request_, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &rawBytes, WINHTTP_NO_HEADER_INDEX);
    if (rawBytes / sizeof(wchar_t) > httpdetail::kMaxHeaderBytes) {
      close();
      return Error::of(httpdetail::headerTooLongText(url_.hostPort()));
    }
    headersIn_ = true;

    DWORD code = 0;
    DWORD codeSize = sizeof code;
    WinHttpQueryHeaders(request_, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &code, &codeSize, WINHTTP_NO_HEADER_INDEX);
    std::wstring encoding = queryText(request_, WINHTTP_QUERY_TRANSFER_ENCODING);
    std::transform(encoding.begin(), encoding.end(), encoding.begin(), std::towlower);
    const std::wstring declared = queryText(request_, WINHTTP_QUERY_CONTENT_LENGTH);
    std::int64_t length = -1;
    if (encoding.find(L"chunked") == std::wstring::npos && !declared.empty() &&
        declared.find_first_not_of(L"0123456789") == std::wstring::npos && declared.size() < 19)
      length = std::stoll(declared);
    headersIn(req.method, static_cast<int>(code), length);
    etag_ = narrow(queryText(request_, WINHTTP_QUERY_ETAG));
    lastModified_ = narrow(queryText(request_, WINHTTP_QUERY_LAST_MODIFIED));
    contentRange_ = narrow(queryText(request_, WINHTTP_QUERY_CONTENT_RANGE));
    return {};
  }

 protected:
  Result<std::size_t> readSome(char* buf, std::size_t n) override {
    // Ask what is there first, so that a read returns what the network has ready instead of
    // waiting for a full buffer.
    if (Error e = step([&] { return WinHttpQueryDataAvailable(request_, nullptr); });
        e.failed()) {
      return e;
    }
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>({n, call_->bytes, 1 << 20}));
    if (want == 0) return std::size_t{0};
    call_->chunk.resize(want);
    if (Error e =
            step([&] { return WinHttpReadData(request_, call_->chunk.data(), want, nullptr); });
        e.failed())
      return e;
    const std::size_t got = std::min<std::size_t>(call_->bytes, want);
    std::copy_n(call_->chunk.data(), got, buf);
    return got;
  }

 private:
  // Starts one asynchronous step and waits for its completion, at most until the deadline.
  template <class Start>
  Error step(Start start) {
    {
      std::lock_guard lock(call_->mu);
      call_->done = false;
      call_->error = 0;
      call_->bytes = 0;
    }
    if (!start()) return failure(GetLastError());
    DWORD error = 0;
    {
      std::unique_lock lock(call_->mu);
      if (!call_->cv.wait_until(lock, deadline(), [&] { return call_->done; }))
        error = ERROR_WINHTTP_TIMEOUT;
      else
        error = call_->error;
    }
    return error ? failure(error) : Error();
  }

  // Turns a WinHTTP error into our text. The request is dropped: nothing more can be read.
  Error failure(DWORD error) {
    close();
    const std::string where = url_.hostPort();
    switch (error) {
      case ERROR_WINHTTP_TIMEOUT:
      case ERROR_WINHTTP_OPERATION_CANCELLED:
        return Error::of(httpdetail::timeoutText(limit()));
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return Error::of("не удалось найти сервер " + url_.host);
      case ERROR_WINHTTP_CANNOT_CONNECT:
        return Error::of("не удалось подключиться к " + where);
      case ERROR_WINHTTP_REDIRECT_FAILED:
      case ERROR_WINHTTP_INVALID_URL:
      case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: {
        std::lock_guard lock(call_->mu);
        if (error == ERROR_WINHTTP_REDIRECT_FAILED && call_->redirects >= maxRedirects_)
          return Error::of("слишком много перенаправлений");
        return Error::of("неверный адрес перенаправления от " + where);
      }
      case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
      case ERROR_WINHTTP_SECURE_INVALID_CA:
      case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
      case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      case ERROR_WINHTTP_SECURE_INVALID_CERT:
      case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        return Error::of("ошибка TLS: сертификат сервера " + url_.host + " не прошёл проверку");
      case ERROR_WINHTTP_SECURE_FAILURE:
      case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
        return Error::of("ошибка TLS: не удалось установить защищённое соединение с " + where);
      case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      case ERROR_WINHTTP_HEADER_COUNT_EXCEEDED:
        return Error::of(httpdetail::headerTooLongText(where));
      case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return Error::of("сервер " + where + " прислал неверный ответ HTTP");
      case ERROR_WINHTTP_CONNECTION_ERROR:
      case ERROR_WINHTTP_RESEND_REQUEST:
        if (!headersIn_) return Error::of("сервер " + where + " закрыл соединение, не ответив");
        return Error::of(httpdetail::cutText(received(), declared()));
      default:
        return Error::of("ошибка HTTP-запроса к " + where + " (WinHTTP " + std::to_string(error) +
                         ")");
    }
  }

  void close() {
    // Closing the request cancels a pending step; WinHTTP then reports the handle closed to
    // onStatus, which lets the Call go.
    if (request_) WinHttpCloseHandle(std::exchange(request_, nullptr));
    if (connect_) WinHttpCloseHandle(std::exchange(connect_, nullptr));
  }

  HttpUrl url_;
  std::shared_ptr<Call> call_;
  HINTERNET connect_ = nullptr;
  HINTERNET request_ = nullptr;
  int maxRedirects_ = 0;
  bool headersIn_ = false;
};

}  // namespace

struct HttpClient::Impl {
  HINTERNET session = nullptr;
  DWORD openError = 0;
};

HttpClient::HttpClient(HttpOptions opts) : opts_(opts), impl_(std::make_unique<Impl>()) {
  // WinHTTP sends the agent name as the User-Agent header; without one there is none. Automatic
  // proxy (WinHTTP's own detection and the
  // system settings) exists from Windows 8.1; older systems and Wine take the default proxy.
  const std::wstring agent = widen(opts_.userAgent);
  const wchar_t* agentName = agent.empty() ? nullptr : agent.c_str();
  impl_->session = WinHttpOpen(agentName, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (!impl_->session)
    impl_->session =
        WinHttpOpen(agentName, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (!impl_->session) impl_->openError = GetLastError();
}

HttpClient::~HttpClient() {
  if (impl_->session) WinHttpCloseHandle(impl_->session);
}

Result<HttpResponse> HttpClient::send(const HttpRequest& req) const {
  const auto deadline = Clock::now() + opts_.timeout;
  auto url = parseHttpUrl(req.url);
  if (!url) return url.error();
  if (!impl_->session)
    return Error::of("не удалось запустить WinHTTP (ошибка " + std::to_string(impl_->openError) +
                     ")");
  auto body = std::make_unique<WinBody>(*url, deadline, opts_.timeout, opts_.stallTimeout);
  if (Error e = body->start(impl_->session, req, opts_); e.failed()) return e;
  return httpdetail::responseOf(std::move(body));
}

}  // namespace zentar
