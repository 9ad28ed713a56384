/*
 * Decides whether a downloaded file may be used. publishedOf turns a JSON entry into optional
 * expectations, and verifyFile holds the file against them, hashing it through digestFile only
 * when a digest was published. Every failed check calls removeFile on the path before its error
 * returns, so callers must not count on the file afterwards. The one shared state is an atomic
 * counter.
 */
#include "install/verify.h"

#include <atomic>
#include <filesystem>
#include <vector>

#include "core/sha256.h"
#include "platform/file.h"
#include "platform/rfile.h"

namespace zentar {

namespace {

std::atomic<std::uint64_t> digested{0};

std::string lowerHex(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

Result<FileDigest> digestFile(const std::string& path) {
  auto file = RandomFile::open(path);
  if (!file) return file.error();
  // Counted once the file opens: a later read error still counts, a failed open does not.
  digested.fetch_add(1, std::memory_order_relaxed);
  Sha256 h;
  std::vector<char> buf(256 * 1024);
  // Serves as the next read offset and, once a read returns 0, as the file's size.
  std::uint64_t at = 0;
  for (;;) {
    auto n = (*file)->readAt(at, buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    h.update(buf.data(), *n);
    at += *n;
  }
  return FileDigest{at, sha256Hex(h.finish())};
}

std::uint64_t filesDigested() { return digested.load(std::memory_order_relaxed); }

Published publishedOf(const Json* entry) {
  Published p;
  if (!entry || !entry->is_object()) return p;
  // A size of -1, 12.5 or "12" leaves the field empty, so that check is skipped, not failed.
  if (auto it = entry->find("size"); it != entry->end()) {
    if (it->is_number_unsigned()) {
      p.size = it->get<std::uint64_t>();
    } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
      p.size = static_cast<std::uint64_t>(it->get<std::int64_t>());
    }
  }
  if (auto it = entry->find("sha256"); it != entry->end() && it->is_string())
    p.sha256 = it->get<std::string>();
  return p;
}

Error verifyFile(const std::string& path, const Json* entry) {
  return verifyFile(path, publishedOf(entry));
}

Error verifyFile(const std::string& path, const Published& want) {
  if (!want.any()) return {};
  auto corrupt = [&] {
    removeFile(path);
    return Error::of(kFileCorrupt);
  };
  if (want.sha256 && !isSha256Hex(*want.sha256)) return corrupt();
  if (want.size && !want.sha256) {
    // The size alone needs no reading of the file.
    std::error_code ec;
    const auto size = std::filesystem::file_size(fsPath(path), ec);
    if (ec) {
      removeFile(path);
      return Error::of("не удалось прочитать " + path + ": " + ec.message());
    }
    return size == *want.size ? Error{} : corrupt();
  }
  // Only expectations with a digest get this far, so *want.sha256 below holds a value.
  auto got = digestFile(path);
  if (!got) {
    removeFile(path);
    return got.error();
  }
  if (want.size && got->size != *want.size) return corrupt();
  // The published digest may be in capitals, the computed one is lower-case.
  if (got->sha256 != lowerHex(*want.sha256)) return corrupt();
  return {};
}

}  // namespace zentar
