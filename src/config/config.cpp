#include "config/config.h"

#include <atomic>
#include <mutex>

#include "app/values/paths.h"
#include "platform/file.h"

namespace zentar {

const char* const kBuiltInApiBase = ZENTAR_API_BASE;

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
  static const HttpClient client{HttpOptions{}};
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
  auto body = readAll(*resp->body);
  if (!body) return body.error();
  return parseJsonObject(*body);
}

const Json* cfg() { return cfgPtr.load(std::memory_order_acquire); }

void publishCfg(Json doc) { cfgPtr.store(new Json(std::move(doc)), std::memory_order_release); }

std::string resolveUrl(const std::string& url) {
  if (url.size() < 4 || url.compare(0, 4, "http") != 0) return apiBase() + url;
  return url;
}

}  // namespace zentar
