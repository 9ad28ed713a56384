// zentar-cli digest and manifest: what the administrator publishes beside a file or a client
// build so that the launcher can check what it downloaded.
#include <cstdio>
#include <string>

#include "cli/command.h"
#include "core/console_text.h"
#include "install/manifest.h"
#include "install/verify.h"
#include "platform/file.h"

namespace zentar {

// The two members to put beside the file's address in launcher.json, ready to paste.
int cli::runDigest(const Args& args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "Использование: zentar-cli digest ФАЙЛ\n");
    return 1;
  }
  auto d = digestFile(args[0]);
  if (!d) {
    std::fprintf(stderr, "Ошибка: %s\n", d.error().text().c_str());
    return 1;
  }
  // Prints two bare JSON members with no braces and no trailing comma, so they still need a comma
  // if another member follows. The cast makes the size match %llu whatever its integer type.
  std::printf("\"size\": %llu,\n\"sha256\": \"%s\"\n", static_cast<unsigned long long>(d->size),
              d->sha256.c_str());
  return 0;
}

int cli::runManifest(const Args& args) {
  std::string folder, base, version, out;
  bool usage = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option in last place has no value, so it falls through to the usage branch. A value is
    // not examined: "--base --out" takes "--out" as the base.
    const bool hasValue = i + 1 < args.size();
    if (a == "--base" && hasValue) {
      base = args[++i];
    } else if (a == "--version" && hasValue) {
      version = args[++i];
    } else if (a == "--out" && hasValue) {
      out = args[++i];
    } else if (folder.empty() && !a.empty() && a[0] != '-') {
      folder = a;
    } else {
      usage = true;
    }
  }
  if (usage || folder.empty() || base.empty()) {
    std::fprintf(stderr,
                 "Использование: zentar-cli manifest ПАПКА --base АДРЕС [--version ВЕРСИЯ] "
                 "[--out ФАЙЛ]\n");
    return 1;
  }
  auto m = buildManifest(folder, base, version);
  if (!m) {
    std::fprintf(stderr, "Ошибка: %s\n", m.error().text().c_str());
    return 1;
  }
  const std::string text = manifestText(*m);
  std::uint64_t total = 0;
  for (const auto& f : m->files) total += f.size;
  // Without --out the manifest itself goes to stdout, which is why the summary below uses stderr:
  // redirected output then holds nothing but the manifest.
  if (out.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else if (Error e = writeFileAtomic(out, text); e.failed()) {
    std::fprintf(stderr, "Ошибка: %s\n", e.text().c_str());
    return 1;
  }
  std::fprintf(stderr, "Файлов: %zu, всего байт: %llu\n", m->files.size(),
               static_cast<unsigned long long>(total));
  return 0;
}

}  // namespace zentar
