/*
 * Clears the temporary folder of what earlier runs left there, after reporting a self-update swap
 * that did not finish. Each name found must first match one of the launcher's own patterns; only
 * then is the file's idle time put to the test. The swap is asked about before the cleaning, since
 * the cleaning may take the update script's own files.
 */
#include "install/leftovers.h"

#include "install/download.h"
#include "install/self_update.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "values/status.h"

namespace zentar {

namespace {

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool allOf(std::string_view s, std::string_view chars) {
  return !s.empty() && s.find_first_not_of(chars) == std::string_view::npos;
}

// "<stem>-XXXXXXXX-N.zip" as uniqueTempPath forms it, the stem being checked by the caller:
// here only what follows the stem.
bool uniqueTail(std::string_view tail) {
  constexpr std::string_view ext = ".zip";
  // The least is 15 characters, as in "-0123abcd-7.zip". Testing the length first keeps tail[0]
  // and the substr calls below within range.
  if (tail.size() < 1 + 8 + 1 + 1 + ext.size() || tail[0] != '-') return false;
  if (tail.substr(tail.size() - ext.size()) != ext) return false;
  const std::string_view tag = tail.substr(1, tail.size() - 1 - ext.size());
  return tag.size() >= 10 && allOf(tag.substr(0, 8), "0123456789abcdef") && tag[8] == '-' &&
         allOf(tag.substr(9), "0123456789");
}

}  // namespace

bool isLauncherTemp(std::string_view name) {
  for (std::string_view fixed :
       {"zentar_new.exe", "zentar_new.exe.sig", "zentar_update.cmd", "zentar_update.err"}) {
    if (name == fixed) return true;
  }
  if (isAtomicTempOf(name, "zentar_update.cmd")) return true;
  if (isPartialName(name)) return true;
  if (startsWith(name, "zentar_client")) return uniqueTail(name.substr(13));
  if (startsWith(name, "zentar_pack_")) {
    // The id part may itself hold hyphens: the tag is the last "-XXXXXXXX-N.zip".
    const std::size_t dash = name.rfind('-');
    // For "zentar_pack_a-b-0123abcd-7.zip" the last hyphen is at 24 and the one before it at 15,
    // so the tail is "-0123abcd-7.zip". The lower bounds keep dash - 1 from wrapping and the tag
    // from starting inside the 12-character prefix.
    if (dash == std::string_view::npos || dash < 9) return false;
    const std::size_t tagStart = name.rfind('-', dash - 1);
    if (tagStart == std::string_view::npos || tagStart < 12) return false;
    return uniqueTail(name.substr(tagStart));
  }
  return false;
}

int removeLeftovers(const std::string& dir, std::chrono::seconds age,
                    std::chrono::seconds partAge) {
  int removed = 0;
  for (const std::string& name : folderNames(dir)) {
    if (!isLauncherTemp(name)) continue;
    if (removeIfIdle(joinPath(dir, name), isPartialName(name) ? partAge : age)) ++removed;
  }
  return removed;
}

void tidyAfterEarlierRuns() {
  const std::string dir = tempDir();
  if (auto why = swapFailure(dir)) setErrorStatus("Лаунчер: обновление не установлено — " + *why);
  (void)removeLeftovers(dir);  // how many does not matter here
}

}  // namespace zentar
