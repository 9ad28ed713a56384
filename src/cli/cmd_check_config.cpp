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

int cmdCheckConfig(const cli::Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "Использование: zentar-cli check-config ФАЙЛ|АДРЕС\n");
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

  int errors = 0, warnings = 0;
  for (const auto& p : problems) {
    (p.error ? errors : warnings) += 1;
    std::printf("%s %s: %s\n", p.error ? "ошибка" : "предупреждение",
                p.path.empty() ? "(документ)" : consoleSafe(p.path).c_str(),
                consoleSafe(p.text).c_str());
  }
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
