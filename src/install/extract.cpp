#include "install/extract.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "core/unicode.h"
#include "install/out_file.h"
#include "install/zip_reader.h"
#include "platform/file.h"

namespace zentar {

namespace {

constexpr std::size_t kChunk = 128 * 1024;
constexpr char kBackupSuffix[] = ".bak_launcher";
// A bound, so that a folder full of backups cannot keep an install looping.
constexpr int kMaxBackups = 1000;
// Beside the target, so that the final move stays within one folder (and one volume).
constexpr char kPartSuffix[] = ".zentar-part";

std::string lastElement(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The entry's target under `root` (cleaned, with a trailing separator unless it is a bare
// root), or nothing when the entry is to be skipped.
std::optional<std::string> targetOf(const ZipEntry& e, const std::string& dest,
                                    const std::string& root) {
  if (e.isFolder() || e.isUnixLink()) return std::nullopt;
  std::string name = e.name;
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.size() >= 2 && name.compare(0, 2, "..") == 0) return std::nullopt;
  if (name.find("../") != std::string::npos) return std::nullopt;
  // A drive letter would make the join leave the destination on Windows, and "name:stream"
  // writes into a hidden stream of another file.
  if (name.find(':') != std::string::npos) return std::nullopt;
  std::string target = joinClean(dest, name);
  // Only the destination itself may be left after the rules above ("textures/.."); that one is
  // kept so that its write fails as a write onto a folder. Anything else outside is skipped.
  if (target != cleanPath(dest) && target.compare(0, root.size(), root) != 0) return std::nullopt;
  return target;
}

// Whether two files hold the same bytes (false when either cannot be read).
bool sameBytes(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const auto sa = std::filesystem::file_size(fsPath(a), ea);
  const auto sb = std::filesystem::file_size(fsPath(b), eb);
  if (ea || eb || sa != sb) return false;
  auto da = readFile(a);
  auto db = readFile(b);
  return da && db && *da == *db;
}

std::string backupName(const std::string& top, int n) {
  return n == 1 ? top + kBackupSuffix : top + kBackupSuffix + "." + std::to_string(n);
}

// Keeps the current top-level userconfig.cfg before `incoming` (the entry's unpacked data)
// replaces it, without ever giving up a version that exists nowhere else: nothing is kept when
// the current file is the incoming one or is already kept in a backup; otherwise it moves to
// the first free backup name. The player's original thus stays in "userconfig.cfg.bak_launcher"
// however often packs are installed, and each other version gets ".2", ".3"... once.
Error keepUserConfig(const std::string& top, const std::string& incoming) {
  if (!fileExists(top) || sameBytes(top, incoming)) return {};
  for (int n = 1; n <= kMaxBackups; ++n) {
    const std::string name = backupName(top, n);
    if (fileExists(name) || isDir(name)) {
      if (sameBytes(top, name)) return {};
      continue;
    }
    if (Error e = install::moveOver(top, name))
      return Error::of("не удалось сохранить копию userconfig.cfg: " + e.text());
    return {};
  }
  return Error::of("не удалось сохранить копию userconfig.cfg: заняты все имена копий");
}

// Streams one entry into `part` and checks it to the end.
Error unpackTo(ZipStream& stream, const std::string& part, std::vector<char>& buf) {
  auto file = install::OutFile::create(part);
  if (!file) return file.error();
  auto readEntry = [&stream](char* b, std::size_t n) { return stream.read(b, n); };
  if (Error e = file->copyFrom(readEntry, buf)) return e;
  return file->close();
}

}  // namespace

Error zipInto(const std::string& archive, const std::string& dest, bool cfgMode) {
  auto zip = ZipArchive::open(archive);
  if (!zip) return Error::of("архив повреждён: " + zip.error().text());
  // Absolute, so that the inside test compares like with like for a relative destination too.
  const std::string base = cleanPath(absolutePath(dest.empty() ? std::string(".") : dest));
  const char sep = nativeStyle() == PathStyle::windows ? '\\' : '/';
  const std::string root = base.back() == sep ? base : base + sep;
  const std::string topConfig = joinClean(base, "userconfig.cfg");
  std::vector<char> buf(kChunk);

  const auto& entries = zip->entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto target = targetOf(entries[i], base, root);
    if (!target) continue;
    makeDirs(dirName(*target));
    auto stream = zip->openEntry(i);
    if (!stream) return stream.error();
    // A folder in the target's place (the destination itself, or an existing folder of that
    // name) cannot be written; say so before anything lands beside it.
    if (isDir(*target)) return Error::of("не удалось записать " + *target + ": это папка");
    const std::string part = *target + kPartSuffix;
    if (Error e = unpackTo(*stream, part, buf)) {
      removeFile(part);
      return e;
    }
    if (cfgMode && equalsNoCaseAscii(lastElement(*target), "userconfig.cfg")) {
      if (Error e = keepUserConfig(topConfig, part)) {
        removeFile(part);
        return e;
      }
    }
    if (Error e = install::moveOver(part, *target)) {
      removeFile(part);
      return e;
    }
  }
  return {};
}

}  // namespace zentar
