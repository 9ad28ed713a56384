// The client's manifest: the list of its files with their sizes and digests, so that an update
// fetches only the files that are missing or changed in the game folder. Also the small index of
// local digests kept beside the profile, and the administrator's side (writing a manifest).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "install/download.h"

namespace zentar {

struct ManifestFile {
  std::string path;  // relative, '/'-separated, checked by safeManifestPath
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct Manifest {
  std::string version;
  std::string base;  // address the paths are appended to; may be relative to the service
  std::vector<ManifestFile> files;
};

// Bounds that no real client comes near, so that a hostile or broken manifest is refused
// before it fills the memory, the disk or the time of the update.
inline constexpr std::size_t kManifestMaxBytes = std::size_t{32} << 20;
inline constexpr std::size_t kManifestMaxFiles = 100000;
inline constexpr std::uint64_t kManifestMaxFileSize = std::uint64_t{4} << 30;
inline constexpr std::uint64_t kManifestMaxTotal = std::uint64_t{64} << 30;

// Whether a manifest path may be written under the game folder, by the rules archive entries
// follow and a little stricter: '/'-separated, not empty, not absolute, no empty, "." or ".."
// element, no backslash, colon, control or other character Windows refuses in a name, no element
// ending in a dot or a space (Windows drops them, so two paths would name one file), and no
// device name (CON, PRN, AUX, NUL, COM0–9, LPT0–9, CONIN$, CONOUT$, with or without extension).
bool safeManifestPath(std::string_view path);

// Parses and checks a manifest: an object with "version" (string), "base" (string) and "files"
// (array of {path, size, sha256}). Every path safe, none twice (letter case ignored, as
// Windows does), every size a whole number within the caps, every digest 64 hex digits, at most
// kManifestMaxFiles files. Errors name the first problem.
Result<Manifest> parseManifest(std::string_view text);

// The manifest's text, as zentar-cli manifest writes it (one file per line).
std::string manifestText(const Manifest& m);

// Walks `folder` and lists every regular file in it (links are not followed), sorted by path.
// Errors: a path that safeManifestPath refuses, a file that cannot be read, the caps.
Result<Manifest> buildManifest(const std::string& folder, const std::string& base,
                               const std::string& version);

// Local digests of the game's files, keyed by relative path, size and modification time: a
// file whose size and time are what the index says is taken to hold the digest it says, so an
// unchanged folder is checked without reading it. Kept as JSON beside the profile, written
// atomically; one folder at a time (another folder's index is dropped).
class DigestIndex {
 public:
  // Loads the index for `folder` from `path`; a missing, unreadable or foreign index is empty.
  DigestIndex(std::string path, std::string folder);
  const std::string* find(const std::string& rel, std::uint64_t size, std::int64_t mtime) const;
  void put(const std::string& rel, std::uint64_t size, std::int64_t mtime, std::string sha256);
  // Keeps only the paths of `m`.
  void keepOnly(const Manifest& m);
  Error save() const;

 private:
  struct Entry {
    std::uint64_t size;
    std::int64_t mtime;
    std::string sha256;
  };
  std::string path_, folder_;
  std::map<std::string, Entry> entries_;
};

// The index file beside the profile.
std::string digestIndexPath();

// The files of `m` that `dest` lacks or holds with other bytes, and their total size.
struct ManifestPlan {
  std::vector<const ManifestFile*> fetch;
  std::uint64_t bytes = 0;
};
Result<ManifestPlan> planManifest(const Manifest& m, const std::string& dest, DigestIndex& index);

// Brings `dest` to the manifest: downloads each file of the plan from base + path (relative base
// resolved against the service, `manifestUrl`'s folder when base is empty) into the folder's
// install transaction (install/folder_txn.h), resumed and tried again as fetchFile does, cut off
// once it outgrows its listed size, and verified; only when every one has arrived and checked out
// are they placed, through the same transaction. A file to be replaced that another program holds
// refuses the update before anything is fetched (kCloseGame). Any failure, before or
// while the files are placed, leaves the folder as it was. `progress` gets (bytes fetched, bytes
// to fetch) over the whole plan. `download` replaces fetchFile (tests).
using ManifestDownload = std::function<Error(const std::string& url, const std::string& target,
                                             const DlProgress& progress)>;
struct ManifestResult {
  std::size_t fetched = 0;
  std::uint64_t bytes = 0;
};
Result<ManifestResult> applyManifest(const Manifest& m, const std::string& manifestUrl,
                                     const std::string& dest, const std::string& indexPath,
                                     const DlProgress& progress,
                                     const ManifestDownload& download = {});

// The address of one file of `m`: base + its path, escaped (a relative base resolved against
// the service, the manifest's own folder when base is empty).
std::string manifestFileUrl(const Manifest& m, const std::string& manifestUrl,
                            const ManifestFile& f);

// Fetches a manifest's text with the body capped at `limit`, and parses it. Errors: the
// transport's, "сервер вернул %d", "список файлов клиента больше N МиБ", parseManifest's.
Result<Manifest> fetchManifest(const std::string& url, std::size_t limit = kManifestMaxBytes);

}  // namespace zentar
