#include "install/packs.h"

#include <algorithm>

#include "config/config.h"
#include "game/folder.h"
#include "install/download.h"
#include "install/extract.h"
#include "install/game_write.h"
#include "install/out_file.h"
#include "install/verify.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "values/state.h"
#include "values/status.h"
#include "values/trace.h"
#include "values/view.h"

namespace zentar {

namespace {

bool badNameChar(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
         c == '"' || c == '<' || c == '>' || c == '|';
}

// The first pack object whose id prints as `id`; ids that are not plain values never match.
const Json* findPack(const Json& doc, const std::string& id) {
  const Json* skins = jsonArray(&doc, "skins");
  if (!skins) return nullptr;
  for (const Json& p : *skins) {
    if (!p.is_object() || !p.contains("id")) continue;
    const Json& v = p["id"];
    if (!v.is_string() && !v.is_number() && !v.is_boolean()) continue;
    if (jsonScalarText(&v) == id) return &p;
  }
  return nullptr;
}

// The game's cstrike folder when there is one, else the game folder.
std::string gameDest(const std::string& game) {
  const std::string cstrike = joinClean(game, "cstrike");
  return isDir(cstrike) ? cstrike : game;
}

// The install itself, with the game folder claimed by the caller.
Error installClaimed(const std::string& id, const std::function<void()>& installed) {
  auto doc = fetchCfg();
  if (!doc) return doc.error();
  auto game = csDir();
  if (!game) return game.error();
  const std::string dest = gameDest(*game);
  const Json* pack = findPack(*doc, id);
  if (!pack) return Error::of("пак не найден в конфиге");
  const std::string url = jsonText(pack, "url");
  if (url.empty()) return Error::of("у пака нет ссылки");
  const bool cfgMode = pack->contains("type") && jsonScalarText(&(*pack)["type"]) == "cfg";

  const std::string tmp = packTempPath(id);
  const Error dl = fetchFile(
      resolveUrl(url), tmp,
      [](std::int64_t got, std::int64_t total) {
        const std::int64_t percent = got * 100 / total;
        progressSet(static_cast<double>(percent));
        setStatus("Скачивание пака… " + std::to_string(percent) + "%");
      },
      [](int retry) { setStatus(retryLine(retry)); });
  if (dl.failed()) return Error::of("скачивание не удалось: " + dl.text());
  if (Error bad = verifyFile(tmp, pack); bad.failed()) {
    return Error::of("скачивание не удалось: " + bad.text());
  }
  setStatus("Установка файлов…");
  const Error unpacked = zipInto(tmp, dest, cfgMode);
  removeFile(tmp);
  if (unpacked.failed()) return unpacked;

  const Error saved = changeState([&](State& s) {
    if (!s.Installed) s.Installed.emplace();
    if (std::find(s.Installed->begin(), s.Installed->end(), id) == s.Installed->end())
      s.Installed->push_back(id);
  });
  progressSet(100);
  if (installed) uiSync(installed);
  // The files are in place and the list shows the pack, but the next start will not know it.
  if (saved.failed()) return Error::of(kPackNotRecorded + saved.text());
  return {};
}

}  // namespace

std::string packTempPath(const std::string& id) {
  std::string safe = id;
  for (char& c : safe)
    if (badNameChar(static_cast<unsigned char>(c))) c = '_';
  return uniqueTempPath("zentar_pack_" + safe, ".zip");
}

Error installPack(const std::string& id, std::function<void()> installed, GameWrite held) {
  // The line is written while the game folder is still held: a launcher update waiting for this
  // install ends the process as soon as it is released.
  const Error err = [&] {
    if (!held.held()) {
      auto claim = claimGameWrite(GameWriter::pack);
      if (!claim) return claim.error();
      held = std::move(*claim);
    }
    const Error e = installClaimed(id, installed);
    // A failed install left the game folder as it was: the bar says nothing was installed.
    if (e.failed()) progressSet(0);
    return e;
  }();
  if (err.failed()) {
    tracef("Пак «%v» не установлен: %v", id, err.text());
  } else {
    tracef("Пак «%v» установлен", id);
  }
  return err;
}

}  // namespace zentar
