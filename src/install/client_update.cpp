/*
 * Brings the installed game client to the version named in freshly fetched configuration.
 * updateClient makes sure the game folder is claimed, then `run` picks the target folder, compares
 * versions and takes one of two ways: single files by manifest, or one archive that is fetched,
 * checked and unpacked. Both ways record the new version in the profile last. An update that was
 * not needed travels as an error with a fixed prefix, which clientUpToDate recognises.
 */
#include "install/client_update.h"

#include <optional>

#include "config/config.h"
#include "core/format.h"
#include "game/folder.h"
#include "install/download.h"
#include "install/extract.h"
#include "install/game_write.h"
#include "install/manifest.h"
#include "install/out_file.h"
#include "install/verify.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "values/state.h"
#include "values/status.h"
#include "values/trace.h"

namespace zentar {

namespace {

// `run` begins its "already installed" error with this text and clientUpToDate compares against
// it, so both must keep using the one constant.
constexpr std::string_view kUpToDate = "у вас уже последняя версия (";

void clientPercent(std::int64_t got, std::int64_t total) {
  // Whole percent, rounded down: 2 of 3 bytes give 200 / 3 = 66.
  const std::int64_t percent = got * 100 / total;
  progressSet(static_cast<double>(percent));
  setStatus("Скачивание клиента… " + std::to_string(percent) + "%");
}

// Only the files the game folder lacks or holds otherwise are fetched, each checked against the
// manifest before any of them replaces a file.
Result<std::string> updateByManifest(const std::string& url, const std::string& dest,
                                     const std::string& version) {
  auto m = fetchManifest(url);
  if (!m) return m.error();
  setStatus("Сверка файлов клиента…");
  auto done = applyManifest(*m, url, dest, digestIndexPath(), clientPercent);
  if (!done) return done.error();
  // Recorded only after the files are in place. Saved earlier, a failed update would look
  // installed to the next run, which would then skip it.
  if (Error saved = changeState([&](State& s) { s.ClientVersion = version; }); saved.failed())
    return Error::of(format(kClientNotRecorded, version) + saved.text());
  return version;
}

// `current` gets the version when the update ends because it is installed already.
Result<std::string> run(std::optional<std::string>& current) {
  auto doc = fetchCfg();
  if (!doc) return doc.error();
  auto game = csDir();
  if (!game) return game.error();
  const std::string cstrike = joinClean(*game, "cstrike");
  // Without a cstrike folder the files go into the game folder itself.
  const std::string dest = isDir(cstrike) ? cstrike : *game;
  const Json* client = jsonObject(&*doc, "client");
  if (!client) return Error::of("в конфиге нет раздела client");
  const std::string url = jsonText(client, "url");
  const std::string manifest = jsonText(client, "manifest");
  const std::string version = jsonText(client, "version");
  if (url.empty() && manifest.empty())
    return Error::of("сборка клиента ещё не выложена — обновление настроено, но файлов нет");
  // Tested for equality, not order: a published version older than the recorded one is installed
  // too.
  if (version == stateCopy().ClientVersion) {
    current = version;
    return Error::of(std::string(kUpToDate) + version + ")");
  }
  // The manifest wins when the section has both addresses.
  if (!manifest.empty()) return updateByManifest(resolveUrl(manifest), dest, version);

  const std::string tmp = clientTempPath();
  // `tmp` has a new name on each call, but fetchFile names its partial after the address and keeps
  // it in the same folder, so a later call still finds it.
  if (Error e = fetchFile(
          resolveUrl(url), tmp,
          [](std::int64_t got, std::int64_t total) {
            const std::int64_t percent = got * 100 / total;
            progressSet(static_cast<double>(percent));
            setStatus("Скачивание клиента… " + std::to_string(percent) + "%");
          },
          [](int retry) { setStatus(retryLine(retry)); });
      e.failed())
    return e;
  // Checked before zipInto, so an archive that fails never reaches the game folder.
  if (Error bad = verifyFile(tmp, client); bad.failed()) return bad;
  setStatus("Установка файлов клиента…");
  const Error unpacked = zipInto(tmp, dest, false);
  // Removed before the result is looked at, so the archive goes whether unpacking worked or not.
  removeFile(tmp);
  if (unpacked.failed()) return unpacked;
  if (Error saved = changeState([&](State& s) { s.ClientVersion = version; }); saved.failed())
    return Error::of(format(kClientNotRecorded, version) + saved.text());
  return version;
}

}  // namespace

std::string clientTempPath() { return uniqueTempPath("zentar_client", ".zip"); }

bool clientUpdateRunning() { return gameWriter() == GameWriter::client; }

bool clientUpToDate(const Error& err) {
  return err.failed() && err.text().compare(0, kUpToDate.size(), kUpToDate) == 0;
}

Result<std::string> updateClient(GameWrite held) {
  std::optional<std::string> current;
  // The lambda gathers every early return into one result, so the code below it leaves exactly one
  // trace line per call.
  auto version = [&]() -> Result<std::string> {
    if (!held.held()) {
      auto claim = claimGameWrite(GameWriter::client);
      // Returns before the progress bar is touched, since the bar may be showing the writer that
      // holds the claim.
      if (!claim) return claim.error();
      // Moved into the parameter because a local claim would be destroyed at the end of this
      // block, before `run` starts.
      held = std::move(*claim);
    }
    auto r = run(current);
    // A failed update left the game folder as it was: the bar says nothing was installed.
    if (!r) progressSet(0);
    return r;
  }();
  if (version) {
    tracef("Клиент обновлён до версии %v", *version);
  } else if (current) {
    tracef("Клиент: обновление не нужно, установлена последняя версия %v", *current);
  } else {
    tracef("Клиент не обновлён: %v", version.error().text());
  }
  return version;
}

}  // namespace zentar
