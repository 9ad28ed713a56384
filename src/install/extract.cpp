#include "install/extract.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "core/unicode.h"
#include "install/folder_txn.h"
#include "install/out_file.h"
#include "install/zip_reader.h"
#include "platform/file.h"

namespace zentar {

namespace {

constexpr std::size_t kChunk = 128 * 1024;
constexpr char kBackupSuffix[] = ".bak_launcher";
// A bound, so that a folder full of backups cannot keep an install looping.
constexpr int kMaxBackups = 1000;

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
// however often packs are installed, and each other version gets ".2", ".3"... once. The move
// is the transaction's, so a failed install moves the file back.
Error keepUserConfig(install::FolderTxn& txn, const std::string& top, const std::string& incoming) {
  if (!fileExists(top) || sameBytes(top, incoming)) return {};
  for (int n = 1; n <= kMaxBackups; ++n) {
    const std::string name = backupName(top, n);
    if (fileExists(name) || isDir(name)) {
      if (sameBytes(top, name)) return {};
      continue;
    }
    if (Error e = txn.move(top, name); e.failed())
      return Error::of("не удалось сохранить копию userconfig.cfg: " + e.text());
    return {};
  }
  return Error::of("не удалось сохранить копию userconfig.cfg: заняты все имена копий");
}

// An entry's data as chunks, ending early with kInstallCancelled once `cancel` is raised.
install::ChunkSource chunks(ZipStream& stream, const std::atomic<bool>& cancel) {
  return [&stream, &cancel](char* b, std::size_t n) -> Result<std::size_t> {
    if (cancel.load(std::memory_order_relaxed)) return Error::of(install::kInstallCancelled);
    return stream.read(b, n);
  };
}

// Reads an entry to its end through its checks, writing nothing.
Error verifyEntry(const ZipArchive& zip, std::size_t i, std::vector<char>& buf,
                  const std::atomic<bool>& cancel) {
  auto stream = zip.openEntry(i);
  if (!stream) return stream.error();
  const auto next = chunks(*stream, cancel);
  for (;;) {
    auto n = next(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) return {};
  }
}

// Streams one entry into `part` and checks it to the end.
Error unpackTo(ZipStream& stream, const std::string& part, std::vector<char>& buf,
               const std::atomic<bool>& cancel) {
  auto file = install::OutFile::create(part);
  if (!file) return file.error();
  if (Error e = file->copyFrom(chunks(stream, cancel), buf); e.failed()) return e;
  return file->close();
}

bool isUserConfig(const std::string& target) {
  return equalsNoCaseAscii(lastElement(target), "userconfig.cfg");
}

// Whether a file that is there can be replaced now (no error when it is not there).
Error replaceable(const std::string& path) {
  if (!fileExists(path)) return {};
  switch (canReplace(path)) {
    case ReplaceCheck::ok:
      return {};
    case ReplaceCheck::held:
      return Error::of(kCloseGame);
    case ReplaceCheck::denied:
      break;
  }
  return Error::of("не удалось заменить " + path + ": доступ запрещён");
}

}  // namespace

Error zipInto(const std::string& archive, const std::string& dest, bool cfgMode) {
  UnpackOptions options;
  options.cfgMode = cfgMode;
  return zipInto(archive, dest, options);
}

Error zipInto(const std::string& archive, const std::string& dest, const UnpackOptions& options) {
  const std::atomic<bool>& cancel = options.cancel ? *options.cancel : install::folderWritesStop();
  auto zip = ZipArchive::open(archive);
  if (!zip) return Error::of("архив повреждён: " + zip.error().text());
  // Absolute, so that the inside test compares like with like for a relative destination too.
  const std::string base = cleanPath(absolutePath(dest.empty() ? std::string(".") : dest));
  const char sep = nativeStyle() == PathStyle::windows ? '\\' : '/';
  const std::string root = base.back() == sep ? base : base + sep;
  const std::string topConfig = joinClean(base, "userconfig.cfg");
  std::vector<char> buf(kChunk);
  const auto& entries = zip->entries();

  // The whole archive first: nothing is written unless every entry can be.
  std::vector<std::optional<std::string>> targets(entries.size());
  bool touchesUserConfig = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].isFolder()) continue;
    if (Error e = verifyEntry(*zip, i, buf, cancel); e.failed()) return e;
    targets[i] = targetOf(entries[i], base, root);
    if (!targets[i]) continue;
    // A folder in the target's place (the destination itself, or an existing folder of that
    // name) cannot be written.
    if (isDir(*targets[i])) return Error::of("не удалось записать " + *targets[i] + ": это папка");
    if (Error e = replaceable(*targets[i]); e.failed()) return e;
    touchesUserConfig = touchesUserConfig || (options.cfgMode && isUserConfig(*targets[i]));
  }
  if (touchesUserConfig) {
    if (Error e = replaceable(topConfig); e.failed()) return e;
  }

  auto txn = install::FolderTxn::begin(base);
  if (!txn) return txn.error();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& target = targets[i];
    if (!target) continue;
    if (cancel.load()) return txn->fail(Error::of(install::kInstallCancelled));
    if (options.beforeWrite) {
      if (Error e = options.beforeWrite(*target); e.failed()) return txn->fail(e);
    }
    if (Error e = txn->makeParents(*target); e.failed()) return txn->fail(e);
    if (isDir(*target)) {
      return txn->fail(Error::of("не удалось записать " + *target + ": это папка"));
    }
    auto stream = zip->openEntry(i);
    if (!stream) return txn->fail(stream.error());
    const std::string part = txn->partPath();
    if (Error e = unpackTo(*stream, part, buf, cancel); e.failed()) return txn->fail(e);
    if (options.cfgMode && isUserConfig(*target)) {
      if (Error e = keepUserConfig(*txn, topConfig, part); e.failed()) return txn->fail(e);
    }
    if (Error e = txn->place(part, *target); e.failed()) return txn->fail(e);
  }
  // Every file is in place; a working folder that cannot be removed now is marked finished and
  // goes at the next install.
  (void)txn->commit();
  return {};
}

}  // namespace zentar
