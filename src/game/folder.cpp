/*
 * Decides whether a folder holds the game, and searches the drives for such folders. validCS is
 * the single test: csDir applies it to the configured path, and CandidateList to every path the
 * search proposes. The search takes its drives, registry reader and drive test from a SearchWorld,
 * then runs the Steam, fixed-place and scan stages in turn into one list, so stage order is result
 * order.
 */
#include "game/folder.h"

#include <algorithm>
#include <filesystem>

#include "core/unicode.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "values/state.h"

namespace zentar {

namespace fs = std::filesystem;

namespace {

// The fixed places, written as Windows paths below a drive.
constexpr std::string_view kPlaces[] = {
    "\\Games\\CS 1.6", "\\Games\\Counter-Strike 1.6",   "\\Games\\CS16",
    "\\CS 1.6",        "\\Counter-Strike 1.6",          "\\CS16",
    "\\Games\\CS",     "\\Program Files (x86)\\CS 1.6", "\\Steam\\steamapps\\common\\Half-Life",
};

// Names of the sub-folders of `dir` (not files, not links), sorted by bytes; nothing when it
// cannot be listed.
std::vector<std::string> subFolders(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(fsPath(dir), ec);
  if (ec) return names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A failure part way through keeps the names gathered so far.
    if (ec) break;
    std::error_code e1, e2;
    // is_directory follows links, so a link to a folder would pass it; this separate test is what
    // keeps links out.
    bool link = it->is_symlink(e1);
    bool folder = it->is_directory(e2);
    if (e1 || e2 || link || !folder) continue;
    names.push_back(pathText(it->path().filename()));
  }
  // Directory iteration has no specified order; sorting makes the search order repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

class CandidateList {
 public:
  void add(const std::string& path) {
    if (!validCS(path)) return;
    // Duplicates are matched by exact text, so callers pass cleaned paths; a spelling in another
    // letter case counts as a different folder.
    if (std::find(list_.begin(), list_.end(), path) != list_.end()) return;
    list_.push_back(path);
  }
  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
};

// The Steam folders of every "SteamPath ... REG_SZ ..." line of `reg query`'s output.
void addSteam(const SearchWorld& world, CandidateList& found) {
  if (!world.reg) return;
  auto r = world.reg({"query", "HKCU\\Software\\Valve\\Steam", "/v", "SteamPath"});
  if (!r || r->status != 0) return;
  std::string_view out = r->out;
  while (!out.empty()) {
    std::size_t nl = out.find('\n');
    std::string line = trimSpace(out.substr(0, nl));
    // The remainder moves on before the line is examined, so the `continue` below cannot repeat a
    // line. A last line without a newline leaves it empty and ends the loop.
    out = nl == std::string_view::npos ? std::string_view() : out.substr(nl + 1);
    std::size_t at = line.find("REG_SZ");
    if (line.find("SteamPath") == std::string::npos || at == std::string::npos) continue;
    // 6 is the length of "REG_SZ". Taking the rest of the line, not the next word, keeps spaces
    // inside the path: "SteamPath REG_SZ c:/My Games/Steam" gives "c:/My Games/Steam".
    std::string steam = trimSpace(std::string_view(line).substr(at + 6));
    std::string common = joinClean(joinClean(steam, "steamapps"), "common");
    found.add(joinClean(common, "Half-Life"));
    found.add(joinClean(common, "Counter-Strike"));
  }
}

// The drives that may be looked at, in search order.
std::vector<std::string> fixedDrives(const SearchWorld& world) {
  std::vector<std::string> out;
  for (const auto& drive : world.drives) {
    if (!world.fixed || world.fixed(drive)) out.push_back(drive);
  }
  return out;
}

void addPlaces(const std::vector<std::string>& drives, CandidateList& found) {
  for (const auto& drive : drives) {
    for (std::string_view place : kPlaces) {
      std::string p(place);
      // The native Linux build keeps its drives in POSIX folders.
      if (nativeStyle() == PathStyle::posix) std::replace(p.begin(), p.end(), '\\', '/');
      // Each place starts with a separator, so "C:" + "\CS16" begins at the drive's root, not in
      // its current folder.
      found.add(cleanPath(drive + p));
    }
  }
}

void addScan(const std::vector<std::string>& drives, CandidateList& found) {
  for (const auto& drive : drives) {
    std::string root = drive + kPathSep;
    if (!isDir(root)) continue;
    for (const auto& name : subFolders(root)) {
      std::string p = joinClean(root, name);
      // add repeats this test, but the answer is needed here to decide whether to go one level
      // deeper.
      if (validCS(p)) {
        found.add(p);
        continue;  // a game folder is not looked into
      }
      for (const auto& sub : subFolders(p)) found.add(joinClean(p, sub));
    }
  }
}

}  // namespace

bool validCS(const std::string& folder) {
  return fileExists(joinClean(folder, "hl.exe")) && isDir(joinClean(folder, "cstrike"));
}

Result<std::string> csDir() {
  // Works on a copy of the state. The path returned is trimmed but not cleaned.
  std::string p = trimSpace(stateCopy().CsPath);
  if (p.empty()) return Error::of("папка CS не указана — настройка ниже");
  if (validCS(p)) return p;
  return Error::of("в папке нет hl.exe и cstrike");
}

SearchWorld defaultSearchWorld() {
  SearchWorld w;
  if (nativeStyle() == PathStyle::windows) {
    w.drives = {"C:", "D:", "E:"};
    w.reg = [](const std::vector<std::string>& args) {
      auto r = runCapture("reg", args);
      if (r) r->out = consoleText(r->out);
      return r;
    };
    w.fixed = fixedDrive;
    return w;
  }
  std::string prefix = getEnv("WINEPREFIX").value_or("");
  // An empty WINEPREFIX counts as unset. Without a usable HOME either, the world has no drives and
  // the search finds nothing.
  if (prefix.empty()) {
    auto home = getEnv("HOME");
    if (!home || home->empty()) return w;
    prefix = *home + "/.wine";
  }
  for (const char* d : {"c:", "d:", "e:"}) w.drives.push_back(prefix + "/dosdevices/" + d);
  return w;
}

std::vector<std::string> candidates() { return candidates(defaultSearchWorld()); }

std::vector<std::string> candidates(const SearchWorld& world) {
  CandidateList found;
  addSteam(world, found);
  // Filtered once, so both drive stages see the same list and each listed drive is tested a single
  // time.
  const std::vector<std::string> drives = fixedDrives(world);
  addPlaces(drives, found);
  addScan(drives, found);
  return found.take();
}

}  // namespace zentar
