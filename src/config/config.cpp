#include "config/config.h"

#include <atomic>
#include <mutex>

#include "core/version.h"
#include "platform/file.h"
#include "values/paths.h"

namespace zentar {

const char* const kBuiltInApiBase = ZENTAR_API_BASE;
// kVersion is a constant initialised before any code runs, so this may be built from it here.
const std::string kUserAgent = std::string("ZENTAR/") + kVersion + " (" ZENTAR_SYSTEM_NAME ")";
const char* const kReplyTooLarge = "ответ сервера слишком большой (больше 16 МиБ)";

namespace {

std::mutex apiBaseMu;
std::string apiBaseValue = kBuiltInApiBase;

// Published with one release store; every document ever published stays alive for the whole
// process, since a reader may still hold it.
std::atomic<const Json*> cfgPtr{nullptr};

}  // namespace

std::string apiBase() {
  std::lock_guard lock(apiBaseMu);
  return apiBaseValue;
}

void setApiBase(std::string base) {
  std::lock_guard lock(apiBaseMu);
  apiBaseValue = std::move(base);
}

const HttpClient& httpClient() {
  // The launcher names itself, so that the service's logs tell its builds and systems apart.
  static const HttpClient client{[] {
    HttpOptions opts;
    opts.userAgent = kUserAgent;
    return opts;
  }()};
  return client;
}

std::optional<Json> localCfg() {
  auto text = readFile(joinPath(exeDir, "launcher.cfg"));
  if (!text) return std::nullopt;
  auto doc = parseJson(*text);
  if (!doc || !doc->is_object()) return std::nullopt;
  return std::move(*doc);
}

void applyLocalOverride() {
  auto local = localCfg();
  if (!local) return;
  std::string base = jsonText(&*local, "api_base");
  if (base.empty()) return;
  while (!base.empty() && base.back() == '/') base.pop_back();
  setApiBase(std::move(base));
}

Result<Json> fetchCfg(const HttpClient& client) {
  applyLocalOverride();
  HttpRequest req;
  req.url = apiBase() + "/launcher/launcher.json";
  auto resp = client.send(req);
  if (!resp) return resp.error();
  auto body = readReply(*resp->body, /*keepOnError=*/false);
  if (!body) return body.error();
  return parseJsonObject(*body);
}

Result<std::string> readReply(HttpBody& body, bool keepOnError, std::size_t limit) {
  std::string out;
  char buf[65536];
  for (;;) {
    auto n = body.read(buf, sizeof buf);
    if (!n) {
      if (keepOnError) return out;
      return n.error();
    }
    if (*n == 0) return out;
    if (*n > limit - out.size()) return Error::of(kReplyTooLarge);
    out.append(buf, *n);
  }
}

const Json* cfg() { return cfgPtr.load(std::memory_order_acquire); }

void publishCfg(Json doc) { cfgPtr.store(new Json(std::move(doc)), std::memory_order_release); }

std::string resolveUrl(const std::string& url) {
  // Schemes are case-insensitive: "HTTP://host/x" is as absolute as "http://host/x".
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  bool absolute = url.size() >= 4;
  for (std::size_t i = 0; absolute && i < 4; ++i) absolute = lower(url[i]) == "http"[i];
  return absolute ? url : apiBase() + url;
}

}  // namespace zentar
