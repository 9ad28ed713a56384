// zentar-cli verify: checks a launcher build against its signature with the key built into the
// program, as the self-update does before it lets the build run.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "install/self_update.h"
#include "platform/file.h"
#include "platform/sig.h"

namespace zentar {
namespace {

int cmdVerify(const std::vector<std::string>& args) {
  if (args.size() != 2 && args.size() != 3) {
    std::fprintf(stderr, "Использование: zentar-cli verify ФАЙЛ ФАЙЛ_ПОДПИСИ [КЛЮЧ]\n");
    return 1;
  }
  auto fail = [](const std::string& text) {
    std::fprintf(stderr, "Ошибка: %s\n", text.c_str());
    return 1;
  };
  auto key = parseSigKeyHex(args.size() == 3 ? args[2] : std::string(kUpdatePublicKey));
  if (!key) return fail(key.error().text());
  auto sig = readFile(args[1]);
  if (!sig) return fail(sig.error().text());
  if (Error err = verifyFileSig(args[0], *sig, *key); err.failed()) return fail(err.text());
  std::printf("%s: подпись верна\n", args[0].c_str());
  return 0;
}

}  // namespace

int cli::runVerify(const Args& args) { return cmdVerify(args); }

}  // namespace zentar
