// zentar-cli check-config: the administrator's check of a "launcher.json", from a file or fetched
// from the web service the way the launcher fetches it; fetched, the pack covers are loaded and
// checked as the launcher would load them.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "config/check_config.h"
#include "config/config.h"
#include "core/console_text.h"
#include "install/download.h"
#include "install/manifest.h"
#include "install/self_update.h"
#include "install/verify.h"
#include "platform/sig.h"
#include "platform/file.h"
#include "ui/covers.h"

namespace zentar {
namespace {

bool isAddress(const std::string& arg) {
  return arg.rfind("http://", 0) == 0 || arg.rfind("https://", 0) == 0;
}

// An origin ("https://cs16.example.ru", trailing slashes dropped) names its document at
// "/launcher/launcher.json"; an address ending in ".json" is the document itself.
std::string documentAddress(std::string arg) {
  if (arg.size() > 5 && arg.compare(arg.size() - 5, 5, ".json") == 0) return arg;
  while (!arg.empty() && arg.back() == '/') arg.pop_back();
  return arg + "/launcher/launcher.json";
}

Result<std::string> fetchText(const std::string& url, std::size_t limit, int* status) {
  auto res = httpClient().send({"GET", url, "", ""});
  if (!res) return res.error();
  *status = res->status;
  return readReply(*res->body, /*keepOnError=*/false, limit);
}

// A cover as the launcher loads it: a 200 answer of at most 5 MiB whose bytes are a JPEG or PNG
// of at most 4096 pixels a side. The problem, or nothing.
std::optional<std::string> coverProblem(const std::string& url) {
  int status = 0;
  auto body = fetchText(url, kCoverMaxBytes, &status);
  if (!body) {
    if (body.error().text() == kReplyTooLarge) return std::string("обложка больше 5 МиБ");
    return "обложка не скачивается: " + body.error().text();
  }
  if (status != 200) return "сервер ответил на запрос обложки кодом " + std::to_string(status);
  if (auto picture = decodeCover(*body); !picture) {
    return "обложка не JPEG и не PNG или повреждена (" + picture.error().text() + ")";
  }
  return std::nullopt;
}

// The origin of an address ("https://host:port" of "https://host:port/x/y.json").
std::string originOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  const std::size_t slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? url : url.substr(0, slash);
}

// Downloads one named file as the launcher would and checks it against its published size and
// digest. The problem, or nothing.
std::optional<std::string> fileProblem(const std::string& url, const Published& want,
                                       int* checked) {
  const std::string tmp = uniqueTempPath("zentar_check", ".part");
  if (Error err = dlTo(url, tmp); err.failed()) {
    return "скачивание не удалось: " + err.text();
  }
  *checked += 1;
  const Error bad = verifyFile(tmp, want);
  removeFile(tmp);
  if (bad.failed()) return bad.text();
  return std::nullopt;
}

// --deep: every file the document names is downloaded and checked where sizes and digests are
// given; the launcher build's signature with `key` (the built-in key when empty).
void deepCheck(const Json& doc, const std::string& key, std::vector<ConfigProblem>& problems,
               int* checked) {
  auto add = [&](const std::string& path, const std::optional<std::string>& problem) {
    if (problem) problems.push_back({true, path, *problem});
  };
  if (const Json* skins = jsonArray(&doc, "skins")) {
    for (std::size_t i = 0; i < skins->size(); ++i) {
      const Json* pack = &(*skins)[i];
      const std::string url = jsonText(pack, "url");
      if (url.empty()) continue;
      add("skins[" + std::to_string(i) + "].url",
          fileProblem(resolveUrl(url), publishedOf(pack), checked));
    }
  }
  if (const Json* client = jsonObject(&doc, "client")) {
    if (const std::string url = jsonText(client, "url"); !url.empty())
      add("client.url", fileProblem(resolveUrl(url), publishedOf(client), checked));
    if (const std::string rel = jsonText(client, "manifest"); !rel.empty()) {
      const std::string url = resolveUrl(rel);
      auto m = fetchManifest(url);
      if (!m) {
        add("client.manifest", m.error().text());
      } else {
        *checked += 1;
        for (const ManifestFile& f : m->files) {
          add("client.manifest: " + f.path,
              fileProblem(manifestFileUrl(*m, url, f), Published{f.size, f.sha256}, checked));
        }
      }
    }
  }
  if (const Json* launcher = jsonObject(&doc, "launcher")) {
    if (const std::string rel = jsonText(launcher, "url"); !rel.empty()) {
      const std::string url = resolveUrl(rel);
      const std::string exe = uniqueTempPath("zentar_check", ".exe");
      const std::string sig = exe + ".sig";
      std::optional<std::string> problem;
      if (Error err = dlTo(url, exe); err.failed()) {
        problem = "скачивание не удалось: " + err.text();
      } else if (Error bad = (*checked += 1, verifyFile(exe, publishedOf(launcher)));
                 bad.failed()) {
        problem = bad.text();
      } else if (Error err = dlTo(url + ".sig", sig); err.failed()) {
        problem = "подпись не скачана: " + err.text();
      } else {
        auto k = parseSigKeyHex(key.empty() ? std::string(kUpdatePublicKey) : key);
        auto bytes = readFile(sig);
        if (!k) {
          problem = "ключ не годится: " + k.error().text();
        } else if (!bytes) {
          problem = "подпись не прочитана: " + bytes.error().text();
        } else if (Error e = verifyFileSig(exe, *bytes, *k); e.failed()) {
          problem = "подпись не сходится: " + e.text();
        }
      }
      removeFile(exe);
      removeFile(sig);
      add("launcher.url", problem);
    }
  }
}

int cmdCheckConfig(const cli::Args& all) {
  bool deep = false;
  std::string key;
  cli::Args args;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == "--deep") {
      deep = true;
    } else if (all[i] == "--key" && i + 1 < all.size()) {
      key = all[++i];
    } else {
      args.push_back(all[i]);
    }
  }
  if (args.size() != 1) {
    std::fprintf(stderr,
                 "Использование: zentar-cli check-config ФАЙЛ|АДРЕС [--deep [--key КЛЮЧ]]\n");
    return 1;
  }
  std::string text;
  std::string source = args[0];
  const bool fetched = isAddress(args[0]);
  std::vector<ConfigProblem> problems;
  if (fetched) {
    source = documentAddress(args[0]);
    int status = 0;
    auto body = fetchText(source, kMaxReplyBytes, &status);
    if (!body) {
      std::fprintf(stderr, "Ошибка: %s: %s\n", source.c_str(), body.error().text().c_str());
      return 1;
    }
    if (status != 200) {
      problems.push_back({false, "", "сервер ответил кодом " + std::to_string(status) +
                                         " (лаунчер всё равно примет тело, если это JSON-объект)"});
    }
    text = std::move(*body);
  } else {
    auto file = readFile(args[0]);
    if (!file) {
      std::fprintf(stderr, "Ошибка: %s\n", file.error().text().c_str());
      return 1;
    }
    text = std::move(*file);
  }
  for (auto& p : checkConfigText(text)) problems.push_back(std::move(p));
  if (fetched) {
    if (auto doc = parseJson(text)) {
      for (const auto& [path, url] : coverAddresses(*doc)) {
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) continue;
        if (auto problem = coverProblem(url)) problems.push_back({true, path, *problem});
      }
    }
  }

  int checked = 0;
  if (deep) {
    if (auto doc = parseJson(text); doc && doc->is_object()) {
      // Relative addresses are the service's: the one the document was fetched from (its
      // origin when the document's own address was given); for a file, the built-in one.
      if (fetched) {
        std::string base = args[0];
        while (!base.empty() && base.back() == '/') base.pop_back();
        setApiBase(source == base ? originOf(base) : base);
      }
      deepCheck(*doc, key, problems, &checked);
    }
  }

  int errors = 0, warnings = 0;
  for (const auto& p : problems) {
    (p.error ? errors : warnings) += 1;
    std::printf("%s %s: %s\n", p.error ? "ошибка" : "предупреждение",
                p.path.empty() ? "(документ)" : consoleSafe(p.path).c_str(),
                consoleSafe(p.text).c_str());
  }
  if (deep) std::printf("%s: скачано и проверено файлов: %d\n", consoleSafe(source).c_str(), checked);
  if (problems.empty()) {
    std::printf("%s: ошибок нет\n", consoleSafe(source).c_str());
  } else {
    std::printf("%s: ошибок %d, предупреждений %d\n", consoleSafe(source).c_str(), errors,
                warnings);
  }
  return errors ? 1 : 0;
}

}  // namespace

int cli::runCheckConfig(const Args& args) { return cmdCheckConfig(args); }

}  // namespace zentar
