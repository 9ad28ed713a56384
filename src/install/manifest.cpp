/*
 * Brings a game folder to a published list of files, and can also write such a list from a folder.
 * Fetched text is parsed and checked, then compared with the folder to make a plan; the planned
 * files are downloaded as parts, verified, and only then placed through one transaction. The
 * digest index runs through this: planning looks digests up and adds those it had to compute, and
 * applying prunes it, records the placed files and saves it. A plan holds pointers into the
 * manifest's file list, so the manifest must outlive the plan and stay unchanged meanwhile.
 */
#include "install/manifest.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "config/config.h"
#include "core/json.h"
#include "core/sha256.h"
#include "install/download.h"
#include "install/extract.h"
#include "install/folder_txn.h"
#include "install/out_file.h"
#include "install/verify.h"
#include "platform/file.h"
#include "values/paths.h"
#include "values/status.h"

namespace zentar {

namespace {

constexpr char kWhat[] = "список файлов клиента";
// Beside each target, as extraction does, so the final move stays in one folder and volume.
constexpr std::size_t kMaxPath = 1024;

// Changes A–Z alone and uses no locale, so the bytes of multi-byte UTF-8 characters pass through
// as they are.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool deviceName(std::string_view element) {
  // Windows opens the device for the name up to its first dot, whatever follows.
  const std::string stem = lowerAscii(element.substr(0, element.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" ||
      stem == "conout$")
    return true;
  // "com1.txt" has the stem "com1" and is refused; "com10" is five characters long and passes.
  return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
         stem[3] >= '0' && stem[3] <= '9';
}

// Takes an unsigned char because UTF-8 bytes above 0x7f would be negative as signed ones and fall
// under the 0x20 test. '/' is not listed, as the caller has already split the path on it.
bool badChar(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

std::string inQuotes(const std::string& s) { return "«" + s + "»"; }

Error bad(const std::string& text) { return Error::of(std::string(kWhat) + ": " + text); }

// The count is in the file clock's own ticks and epoch, which differ between standard libraries,
// so it serves to compare for equality and not as a date. On failure the value means nothing: look
// at `ec` first.
std::int64_t mtimeOf(const std::filesystem::path& p, std::error_code& ec) {
  return static_cast<std::int64_t>(
      std::filesystem::last_write_time(p, ec).time_since_epoch().count());
}

// An address path element by element, with every byte outside the unreserved set escaped.
std::string escapePath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that c >> 4 stays within 0–15 as an index into kHex. A space (0x20) becomes
  // "%20"; '/' is kept so that the path still has its elements.
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out;
}

// The target of a manifest path under `dest`, or nothing when it would not stay inside it once
// the links already in the folder are followed.
std::optional<std::string> targetOf(const std::string& dest, const std::string& canonDest,
                                    const std::string& rel) {
  const std::string target = joinClean(dest, rel);
  std::error_code ec;
  // weakly_canonical follows links in the part of the path that exists and treats the rest as
  // text, so a file not yet downloaded can be checked too.
  const auto real = std::filesystem::weakly_canonical(fsPath(target), ec);
  if (ec) return std::nullopt;
  const std::string r = pathText(real);
  if (r.size() <= canonDest.size() || r.compare(0, canonDest.size(), canonDest) != 0)
    return std::nullopt;
  // A shared prefix alone does not prove the path is inside: with a folder "/games/z", the path
  // "/games/z2/a" also begins with it, but its next character is '2' and not a separator.
  const char next = r[canonDest.size()];
  if (next != '/' && next != '\\') return std::nullopt;
  return target;
}

}  // namespace

bool safeManifestPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxPath || path.front() == '/') return false;
  std::size_t start = 0;
  while (true) {
    // With no further slash, find gives npos and min turns that into the path's end. "a/b" yields
    // "a" and then "b"; "a/" yields "a" and then an empty element, so a trailing slash is refused.
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view el = path.substr(start, end - start);
    if (el.empty() || el == "." || el == "..") return false;
    for (unsigned char c : el)
      if (badChar(c)) return false;
    if (el.back() == '.' || el.back() == ' ') return false;
    if (deviceName(el)) return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

Result<Manifest> parseManifest(std::string_view text) {
  // Tested before parsing, so an oversized text never gets to build a document in memory.
  if (text.size() > kManifestMaxBytes)
    return bad("больше " + std::to_string(kManifestMaxBytes >> 20) + " МиБ");
  auto doc = parseJson(text);
  if (!doc) return bad("не читается: " + doc.error().text());
  if (!doc->is_object()) return bad("не объект JSON");
  Manifest m;
  m.version = jsonText(&*doc, "version");
  m.base = jsonText(&*doc, "base");
  const Json* files = jsonArray(&*doc, "files");
  if (!files) return bad("нет массива files");
  if (files->size() > kManifestMaxFiles)
    return bad("больше " + std::to_string(kManifestMaxFiles) + " файлов");
  m.files.reserve(files->size());
  std::set<std::string> seen;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < files->size(); ++i) {
    const Json& f = (*files)[i];
    const std::string at = "files[" + std::to_string(i) + "]";
    if (!f.is_object()) return bad(at + " не объект");
    ManifestFile mf;
    mf.path = jsonText(&f, "path");
    if (!safeManifestPath(mf.path)) return bad("недопустимый путь " + inQuotes(mf.path));
    // The set holds lower-cased paths, so "Data/a.bin" and "data/A.bin" count as the same one,
    // while the manifest keeps the spelling it was given.
    if (!seen.insert(lowerAscii(mf.path)).second) return bad("путь " + inQuotes(mf.path) + " повторяется");
    const Published p = publishedOf(&f);
    if (!p.size) return bad("у " + inQuotes(mf.path) + " нет размера");
    if (!p.sha256 || !isSha256Hex(*p.sha256))
      return bad("у " + inQuotes(mf.path) + " нет контрольной суммы sha256");
    // This comes before the addition so that the sum cannot wrap: each file adds at most 4 GiB to
    // a total already known to be within 64 GiB.
    if (*p.size > kManifestMaxFileSize) return bad(inQuotes(mf.path) + " больше 4 ГиБ");
    total += *p.size;
    if (total > kManifestMaxTotal) return bad("файлы вместе больше 64 ГиБ");
    mf.size = *p.size;
    // Planning compares digests as plain strings, so an upper-case one left as it is would make an
    // unchanged file look changed.
    mf.sha256 = lowerAscii(*p.sha256);
    m.files.push_back(std::move(mf));
  }
  return m;
}

// The version, base and paths go through Json so that quotes and control characters are escaped.
// The digest is written raw and must therefore already be plain hexadecimal.
std::string manifestText(const Manifest& m) {
  std::string out = "{\n  \"version\": " + Json(m.version).dump() + ",\n  \"base\": " +
                    Json(m.base).dump() + ",\n  \"files\": [";
  for (std::size_t i = 0; i < m.files.size(); ++i) {
    const ManifestFile& f = m.files[i];
    out += i ? ",\n    " : "\n    ";
    out += "{\"path\": " + Json(f.path).dump() + ", \"size\": " + std::to_string(f.size) +
           ", \"sha256\": \"" + f.sha256 + "\"}";
  }
  // An empty list closes on the same line as its bracket, giving "files": [].
  out += m.files.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

Result<Manifest> buildManifest(const std::string& folder, const std::string& base,
                               const std::string& version) {
  namespace fs = std::filesystem;
  Manifest m;
  m.base = base;
  m.version = version;
  std::error_code ec;
  const fs::path root = fsPath(folder);
  if (!fs::is_directory(root, ec)) return Error::of("не папка: " + folder);
  std::uint64_t total = 0;
  // The error_code forms make an unreadable folder end the loop instead of throwing; the check
  // after the loop tells that from a normal end, so a partial list is not returned. Links are
  // tested for separately because is_regular_file follows them.
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    std::string rel = pathText(it->path().lexically_relative(root));
    // Must come before the check, which refuses backslashes and would turn down nested files where
    // they are the separator.
    std::replace(rel.begin(), rel.end(), '\\', '/');
    if (!safeManifestPath(rel))
      return Error::of("путь " + inQuotes(rel) + " нельзя записать в папку игры на Windows");
    if (m.files.size() >= kManifestMaxFiles)
      return Error::of("больше " + std::to_string(kManifestMaxFiles) + " файлов");
    auto d = digestFile(pathText(it->path()));
    if (!d) return d.error();
    if (d->size > kManifestMaxFileSize) return Error::of(inQuotes(rel) + " больше 4 ГиБ");
    total += d->size;
    if (total > kManifestMaxTotal) return Error::of("файлы вместе больше 64 ГиБ");
    m.files.push_back({rel, d->size, d->sha256});
  }
  if (ec) return Error::of("не удалось прочитать папку " + folder + ": " + ec.message());
  // Directory iteration has no set order; sorting makes the same folder give the same list.
  std::sort(m.files.begin(), m.files.end(),
            [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
  return m;
}

// Nothing here is reported: whatever cannot be used leaves the index empty or without that entry,
// and the files concerned are simply read again.
DigestIndex::DigestIndex(std::string path, std::string folder)
    : path_(std::move(path)), folder_(std::move(folder)) {
  auto text = readFile(path_);
  if (!text) return;
  auto doc = parseJson(*text);
  if (!doc || jsonText(&*doc, "folder") != folder_) return;
  const Json* files = jsonObject(&*doc, "files");
  if (!files) return;
  for (auto it = files->begin(); it != files->end(); ++it) {
    const Json& e = it.value();
    // The types are tested before get, and a malformed entry is skipped without losing the others.
    // The time may be negative, because a file clock's epoch can lie in the future; the size may
    // not.
    if (!e.is_array() || e.size() != 3 || !e[0].is_number_unsigned() || !e[1].is_number_integer() ||
        !e[2].is_string() || !isSha256Hex(e[2].get<std::string>()))
      continue;
    entries_[it.key()] = {e[0].get<std::uint64_t>(), e[1].get<std::int64_t>(),
                          e[2].get<std::string>()};
  }
}

// The pointer leads into the map and lasts until that entry is overwritten or erased, so copy the
// digest before changing the index.
const std::string* DigestIndex::find(const std::string& rel, std::uint64_t size,
                                     std::int64_t mtime) const {
  auto it = entries_.find(rel);
  if (it == entries_.end() || it->second.size != size || it->second.mtime != mtime) return nullptr;
  return &it->second.sha256;
}

void DigestIndex::put(const std::string& rel, std::uint64_t size, std::int64_t mtime,
                      std::string sha256) {
  entries_[rel] = {size, mtime, std::move(sha256)};
}

void DigestIndex::keepOnly(const Manifest& m) {
  std::set<std::string> keep;
  for (const auto& f : m.files) keep.insert(f.path);
  // The loop header has no increment: erase returns the following iterator, and a kept entry steps
  // on with std::next.
  for (auto it = entries_.begin(); it != entries_.end();)
    it = keep.count(it->first) ? std::next(it) : entries_.erase(it);
}

Error DigestIndex::save() const {
  Json files = Json::object();
  // The order size, time, digest is what the constructor reads back by position; change both
  // together.
  for (const auto& [rel, e] : entries_) files[rel] = Json::array({e.size, e.mtime, e.sha256});
  Json doc = {{"folder", folder_}, {"files", std::move(files)}};
  return writeFileAtomic(path_, doc.dump());
}

std::string digestIndexPath() { return joinPath(dirName(statePath), "launcher_digests.json"); }

// Tests run from cheap to dear: presence, size, the index, and only last a full read of the file.
// The index is changed in memory only; saving it is left to the caller.
Result<ManifestPlan> planManifest(const Manifest& m, const std::string& dest, DigestIndex& index) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string canonDest = pathText(fs::weakly_canonical(fsPath(dest), ec));
  if (ec) return Error::of("не удалось открыть папку " + dest + ": " + ec.message());
  ManifestPlan plan;
  for (const ManifestFile& f : m.files) {
    auto target = targetOf(dest, canonDest, f.path);
    if (!target) return bad("путь " + inQuotes(f.path) + " ведёт за пределы папки игры");
    const fs::path p = fsPath(*target);
    const auto st = fs::symlink_status(p, ec);
    // An error in looking the file up is treated like absence: the file is planned for fetching.
    if (ec || !fs::exists(st)) {
      plan.fetch.push_back(&f);
      plan.bytes += f.size;
      continue;
    }
    if (fs::is_directory(st)) return Error::of("не удалось записать " + *target + ": это папка");
    const std::uint64_t size = fs::file_size(p, ec);
    // The time is asked for only when the size was read, since a second call that succeeded would
    // clear the first one's error.
    const std::int64_t mtime = ec ? 0 : mtimeOf(p, ec);
    if (ec || size != f.size) {
      plan.fetch.push_back(&f);
      plan.bytes += f.size;
      continue;
    }
    std::string have;
    if (const std::string* known = index.find(f.path, size, mtime)) {
      have = *known;
    } else {
      auto d = digestFile(*target);
      if (!d) return d.error();
      have = d->sha256;
      // Stored even when the digest turns out not to match, as it describes the local file and not
      // the manifest. Size and time were read before the hashing, so a file written meanwhile will
      // normally miss this entry next time.
      index.put(f.path, size, mtime, have);
    }
    if (have != f.sha256) {
      plan.fetch.push_back(&f);
      plan.bytes += f.size;
    }
  }
  return plan;
}

Result<ManifestResult> applyManifest(const Manifest& m, const std::string& manifestUrl,
                                     const std::string& dest, const std::string& indexPath,
                                     const DlProgress& progress, const ManifestDownload& download) {
  namespace fs = std::filesystem;
  // The folder is made absolute and cleaned because the index compares it as text: another
  // spelling of the same folder would discard the saved digests.
  DigestIndex index(indexPath, cleanPath(absolutePath(dest)));
  auto plan = planManifest(m, dest, index);
  if (!plan) return plan.error();
  index.keepOnly(m);
  ManifestResult result;
  // Leaves before a transaction is begun, but still saves, since planning may have hashed files to
  // reach this answer.
  if (plan->fetch.empty()) {
    (void)index.save();  // an index not saved costs only a re-read next time
    return result;
  }

  // A file whose server sends more than the manifest's size is cut off as soon as it does:
  // it could not check out, and a lying server must not fill the disk.
  bool overSize = false;
  // The progress callback in the download loop sets overSize and `cancelled` reads it, which is
  // how a transfer is stopped from outside fetchFile. Both hold it by reference, so it must live
  // as long as `get`.
  const ManifestDownload get = download ? download : ManifestDownload(
      [&overSize](const std::string& url, const std::string& target, const DlProgress& p) {
        FetchOptions o;
        o.progress = p;
        o.retryNote = [](int retry) { setStatus(retryLine(retry)); };
        o.cancelled = [&overSize] {
          return overSize || downloadsStopped() || install::folderWritesStop().load();
        };
        return fetchFile(url, target, o);
      });

  // Every file that will be replaced must be free now: a running game holds its files.
  for (const ManifestFile* f : plan->fetch) {
    const std::string target = joinClean(dest, f->path);
    if (!fileExists(target)) continue;
    switch (canReplace(target)) {
      case ReplaceCheck::ok:
        break;
      case ReplaceCheck::held:
        return Error::of(kCloseGame);
      case ReplaceCheck::denied:
        return Error::of("не удалось заменить " + target + ": доступ запрещён");
    }
  }

  // Every file arrives and checks out in the install's working folder before the first one
  // replaces anything; the replacements go through the folder's transaction, so a failure
  // part-way (a file held after all, a full disk, the launcher closing) puts every file back.
  auto txn = install::FolderTxn::begin(dest);
  if (!txn) return txn.error();
  std::vector<std::pair<std::string, const ManifestFile*>> parts;  // part, file
  std::uint64_t done = 0;
  for (const ManifestFile* f : plan->fetch) {
    // From begin up to commit, each failure returns through txn->fail; a new early return in this
    // stretch must do the same.
    if (install::folderWritesStop()) return txn->fail(Error::of(install::kInstallCancelled));
    const std::string part = txn->partPath();
    parts.emplace_back(part, f);
    overSize = false;
    const Error err = get(manifestFileUrl(m, manifestUrl, *f), part,
                          [&](std::int64_t got, std::int64_t) {
                            if (static_cast<std::uint64_t>(got) > f->size) overSize = true;
                            // Clamping keeps the bar within the plan: with 3000 bytes done and a
                            // file listed as 1000, a report of 1200 shows 4000. The total is
                            // tested because a plan of empty files alone has 0 bytes.
                            if (progress && plan->bytes > 0)
                              progress(static_cast<std::int64_t>(
                                           done + std::min<std::uint64_t>(got, f->size)),
                                       static_cast<std::int64_t>(plan->bytes));
                          });
    // Looked at before `err`, because stopping the transfer also comes back as an error, and that
    // one would hide the real reason. It also catches a replacement `download` that ignores the
    // limit and reports success.
    if (overSize) {
      removeFile(part);
      return txn->fail(Error::of(kFileCorrupt));
    }
    if (err.failed()) return txn->fail(err);
    if (Error e = verifyFile(part, Published{f->size, f->sha256}); e.failed()) return txn->fail(e);
    done += f->size;
    if (progress && plan->bytes > 0)
      progress(static_cast<std::int64_t>(done), static_cast<std::int64_t>(plan->bytes));
  }
  // A separate loop, so that no target is touched until the last part has been verified.
  for (const auto& [part, f] : parts) {
    if (install::folderWritesStop()) return txn->fail(Error::of(install::kInstallCancelled));
    const std::string target = joinClean(dest, f->path);
    if (Error e = txn->makeParents(target); e.failed()) return txn->fail(e);
    if (Error e = txn->place(part, target); e.failed()) return txn->fail(e);
  }
  if (Error e = txn->commit(); e.failed()) return e;
  for (const auto& [part, f] : parts) {
    const std::string target = joinClean(dest, f->path);
    std::error_code ec;
    const std::int64_t mtime = mtimeOf(fsPath(target), ec);
    // The digest was verified on the part, so the placed file need not be read again; only its
    // time is new. If the time cannot be read the file still counts as fetched and is hashed on
    // the next run.
    if (!ec) index.put(f->path, f->size, mtime, f->sha256);
    result.fetched += 1;
    result.bytes += f->size;
  }
  (void)index.save();  // an index not saved costs only a re-read next time
  return result;
}

std::string manifestFileUrl(const Manifest& m, const std::string& manifestUrl,
                            const ManifestFile& f) {
  // The +1 keeps the slash: "client/manifest.json" gives "client/". With no slash at all, npos + 1
  // wraps to 0 and the base is empty, leaving just the escaped path.
  std::string base = m.base.empty() ? manifestUrl.substr(0, manifestUrl.rfind('/') + 1)
                                    : resolveUrl(m.base);
  if (!base.empty() && base.back() != '/') base += '/';
  return base + escapePath(f.path);
}

Result<Manifest> fetchManifest(const std::string& url, std::size_t limit) {
  HttpRequest req;
  req.url = url;
  auto res = downloadClient().send(req);
  if (!res) return res.error();
  if (res->status != 200) return Error::of("сервер вернул " + std::to_string(res->status));
  // Refuses a declared length over the cap before reading the body. The limit given to readReply
  // is still needed, as a server may declare no length or a false one.
  if (res->contentLength > static_cast<std::int64_t>(limit))
    return bad("больше " + std::to_string(limit >> 20) + " МиБ");
  auto body = readReply(*res->body, /*keepOnError=*/false, limit);
  if (!body) {
    // The general too-large error is reworded to name the file list; other read errors pass
    // through unchanged.
    if (body.error().text() == kReplyTooLarge) return bad("больше " + std::to_string(limit >> 20) + " МиБ");
    return body.error();
  }
  return parseManifest(*body);
}

}  // namespace zentar
