#include "install/folder_txn.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/file.h"

namespace zentar::install {

namespace fs = std::filesystem;

namespace {

constexpr const char* kJournal = "journal";
// The commit mark: a journal ending in it belongs to an install that finished.
constexpr char kDone = 'C';

// One journal record: the kind, then each field as its length, ':' and its bytes, then a line
// feed. Lengths make any byte in a name safe (archive names are not always UTF-8).
std::string record(const FolderTxn::Step& s) {
  std::string out(1, s.kind);
  for (const std::string* f : {&s.path, &s.other}) {
    out += std::to_string(f->size());
    out += ':';
    out += *f;
  }
  out += '\n';
  return out;
}

// The records of a journal up to the first one that is cut short (the launcher killed while
// writing it). `done` tells whether the commit mark closes it.
std::vector<FolderTxn::Step> parseJournal(const std::string& text, bool& done) {
  std::vector<FolderTxn::Step> out;
  done = false;
  std::size_t at = 0;
  auto field = [&](std::string& into) {
    const std::size_t colon = text.find(':', at);
    if (colon == std::string::npos || colon == at || colon - at > 9) return false;
    std::size_t n = 0;
    for (std::size_t i = at; i < colon; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      n = n * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    if (n > text.size() - colon - 1) return false;
    into = text.substr(colon + 1, n);
    at = colon + 1 + n;
    return true;
  };
  while (at < text.size()) {
    FolderTxn::Step s{text[at++], {}, {}};
    if (s.kind == kDone) {
      done = true;
      break;
    }
    if (!field(s.path) || !field(s.other) || at >= text.size() || text[at] != '\n') break;
    ++at;
    if (std::string_view("DNKM").find(s.kind) == std::string_view::npos) break;
    out.push_back(std::move(s));
  }
  return out;
}

// Removes a folder and everything in it, read-only files too.
bool removeTree(const std::string& path) {
  std::error_code ec;
  const fs::path p = fsPath(path);
  for (auto it = fs::recursive_directory_iterator(p, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code ignored;
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  ec.clear();
  fs::remove_all(p, ec);
  return !ec && !fs::exists(p, ec);
}

// Undoes `steps` in reverse order. Each undo is safe to run twice, so a rollback that stopped
// part-way can be run again from the start.
Error undoSteps(const std::string& root, const std::string& undo,
                const std::vector<FolderTxn::Step>& steps) {
  auto at = [&root](const std::string& rel) { return joinPath(root, rel); };
  Error first;
  auto failed = [&first](const std::string& path, const std::string& why) {
    if (first.ok()) first = Error::of("не удалось вернуть " + path + ": " + why);
  };
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const std::string path = at(it->path);
    switch (it->kind) {
      case 'K': {
        const std::string kept = joinPath(undo, it->other);
        if (!fileExists(kept)) break;  // never moved aside, or put back already
        if (Error e = replaceFile(kept, path); e.failed()) failed(path, e.text());
        break;
      }
      case 'N':
        if (fileExists(path) && !removeFile(path)) failed(path, "не удалось удалить новый файл");
        break;
      case 'M': {
        const std::string to = at(it->other);
        if (!fileExists(to) || fileExists(path)) break;
        if (Error e = replaceFile(to, path); e.failed()) failed(path, e.text());
        break;
      }
      case 'D': {
        // Only a folder, and only when empty: something the player put there meanwhile stays,
        // and a file of that name (the folder could not be made over it) is the player's own.
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(fsPath(path), ec))) fs::remove(fsPath(path), ec);
        break;
      }
    }
  }
  return first;
}

std::mutex openMu;
std::condition_variable openEnded;
int openCount = 0;       // guarded by openMu
std::atomic<bool> stop{false};  // raised under openMu, so no begin() slips past a stop

bool enter() {
  std::lock_guard lock(openMu);
  if (stop.load()) return false;
  ++openCount;
  return true;
}

void leave() {
  {
    std::lock_guard lock(openMu);
    --openCount;
  }
  openEnded.notify_all();
}

}  // namespace

void stopFolderWrites() {
  std::unique_lock lock(openMu);
  stop.store(true);
  openEnded.wait(lock, [] { return openCount == 0; });
}

void resumeFolderWrites() {
  std::lock_guard lock(openMu);
  stop.store(false);
}

const std::atomic<bool>& folderWritesStop() { return stop; }

int openFolderTxns() {
  std::lock_guard lock(openMu);
  return openCount;
}

Result<FolderTxn> FolderTxn::begin(const std::string& root) {
  if (!enter()) return Error::of(kInstallCancelled);
  FolderTxn t;
  t.counted_ = true;
  t.root_ = cleanPath(absolutePath(root));
  t.undo_ = joinPath(t.root_, kUndoFolder);
  if (isDir(t.undo_)) {
    // Left by a launcher that was killed (or could not finish a rollback): finish it now.
    auto text = readFile(joinPath(t.undo_, kJournal));
    bool done = false;
    const auto steps = text ? parseJournal(*text, done) : std::vector<Step>{};
    if (!done) {
      if (Error e = undoSteps(t.root_, t.undo_, steps); e.failed())
        return Error::of("не удалось вернуть файлы прерванной установки: " + e.text());
    }
    if (!removeTree(t.undo_))
      return Error::of("не удалось вернуть файлы прерванной установки: не удалось удалить " +
                       t.undo_);
  }
  if (Error e = makeDir(t.undo_); e.failed()) return e;
  hidePath(t.undo_);
  t.journal_ = AppendFile::open(joinPath(t.undo_, kJournal));
  if (!t.journal_) {
    removeTree(t.undo_);
    return Error::of("не удалось создать файл в папке " + t.undo_);
  }
  t.open_ = true;
  return t;
}

FolderTxn::FolderTxn(FolderTxn&& o) noexcept
    : root_(std::move(o.root_)),
      undo_(std::move(o.undo_)),
      steps_(std::move(o.steps_)),
      journal_(std::move(o.journal_)),
      next_(o.next_),
      open_(o.open_),
      counted_(o.counted_) {
  o.open_ = false;
  o.counted_ = false;
}

FolderTxn::~FolderTxn() {
  // The error was the caller's to take through rollback() or fail(); here there is no one left
  // to tell, and the journal keeps what could not be undone for the next begin().
  if (open_) (void)rollback();
  if (counted_) leave();
}

std::string FolderTxn::partPath() { return joinPath(undo_, "part" + std::to_string(next_++)); }

Result<std::string> FolderTxn::relative(const std::string& path) const {
  const std::string p = cleanPath(absolutePath(path));
  const std::string prefix = root_.back() == kPathSep ? root_ : root_ + kPathSep;
  if (p.size() <= prefix.size() || p.compare(0, prefix.size(), prefix) != 0 ||
      p.compare(prefix.size(), std::string::npos, kUndoFolder) == 0 ||
      p.compare(prefix.size(), std::string(kUndoFolder).size() + 1,
                std::string(kUndoFolder) + kPathSep) == 0) {
    return Error::of("путь вне папки установки: " + path);
  }
  return p.substr(prefix.size());
}

std::string FolderTxn::at(const std::string& rel) const { return joinPath(root_, rel); }

Error FolderTxn::note(Step step) {
  // Written before the step is taken, so a journal never misses a change that happened.
  if (!journal_ || !journal_->write(record(step)))
    return Error::of("не удалось записать " + joinPath(undo_, kJournal));
  steps_.push_back(std::move(step));
  return {};
}

Error FolderTxn::makeParents(const std::string& target) {
  auto rel = relative(target);
  if (!rel) return rel.error();
  std::vector<std::string> missing;
  for (std::string d = dirName(at(*rel)); d.size() > root_.size() && !isDir(d); d = dirName(d))
    missing.push_back(d);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    auto r = relative(*it);
    if (!r) return r.error();
    // A file where the folder must go is not ours to replace.
    if (fileExists(*it)) return Error::of("не удалось создать папку " + *it + ": это файл");
    if (Error e = note({'D', *r, {}}); e.failed()) return e;
    if (Error e = makeDir(*it); e.failed()) return e;
  }
  return {};
}

Error FolderTxn::place(const std::string& part, const std::string& target) {
  auto rel = relative(target);
  if (!rel) return rel.error();
  if (fileExists(target)) {
    const std::string keptName = "keep" + std::to_string(next_++);
    const std::string kept = joinPath(undo_, keptName);
    if (Error e = note({'K', *rel, keptName}); e.failed()) return e;
    if (Error e = replaceFile(target, kept); e.failed()) {
      // replaceFile names its destination, which here is the working folder's file.
      std::string why = e.text();
      const std::string head = "не удалось заменить " + kept + ": ";
      if (why.compare(0, head.size(), head) == 0) why = why.substr(head.size());
      return Error::of("не удалось заменить " + target + ": " + why);
    }
  } else {
    if (Error e = note({'N', *rel, {}}); e.failed()) return e;
  }
  return replaceFile(part, target);
}

Error FolderTxn::move(const std::string& from, const std::string& to) {
  auto relFrom = relative(from);
  if (!relFrom) return relFrom.error();
  auto relTo = relative(to);
  if (!relTo) return relTo.error();
  if (Error e = note({'M', *relFrom, *relTo}); e.failed()) return e;
  return replaceFile(from, to);
}

Error FolderTxn::commit() {
  if (!open_) return {};
  open_ = false;
  const bool marked = journal_ && journal_->write(std::string(1, kDone));
  journal_.reset();
  // Without the mark the journal must not outlive the working folder's removal: a later begin()
  // would undo a finished install.
  if (!marked) removeFile(joinPath(undo_, kJournal));
  steps_.clear();
  if (!removeTree(undo_)) return finish(Error::of("не удалось удалить " + undo_));
  return finish({});
}

Error FolderTxn::rollback() {
  if (!open_) return {};
  open_ = false;
  journal_.reset();
  if (Error e = undoSteps(root_, undo_, steps_); e.failed()) return finish(e);
  steps_.clear();
  if (!removeTree(undo_)) return finish(Error::of("не удалось удалить " + undo_));
  return finish({});
}

Error FolderTxn::finish(Error e) {
  if (counted_) {
    counted_ = false;
    leave();
  }
  return e;
}

Error FolderTxn::fail(const Error& cause) {
  Error undone = rollback();
  if (undone.ok()) return cause;
  return Error::of(cause.text() + " (прежние файлы вернуть не удалось: " + undone.text() + ")");
}

}  // namespace zentar::install
