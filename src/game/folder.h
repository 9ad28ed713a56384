// The game folder: whether a folder holds the game, the configured folder for use, and the
// automatic search on the drives.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/process.h"

namespace zentar {

// A game folder: "hl.exe" in it is an existing entry that is not a folder, and "cstrike" in
// it is a folder. Nothing else is looked at.
bool validCS(const std::string& folder);

// The configured game folder (CsPath, trimmed) when it is a game folder; otherwise
// "папка CS не указана — настройка ниже" or "в папке нет hl.exe и cstrike". Any thread.
Result<std::string> csDir();

// Runs `reg` with the given arguments to its end, capturing its standard output.
using RegQuery = std::function<Result<Captured>(const std::vector<std::string>& args)>;

// Whether a drive of the search is a fixed disk, and so may be looked at.
using DriveFixed = std::function<bool(const std::string& drive)>;

// Where the automatic search looks. The product looks at the drives "C:", "D:" and "E:" and
// the real `reg`; tests put drives into a temporary folder and answer for `reg` themselves.
struct SearchWorld {
  std::vector<std::string> drives;  // drive texts, in search order ("C:" or a folder)
  RegQuery reg;                     // empty: the Steam stage is skipped
  DriveFixed fixed{};               // empty: every drive counts as fixed
};
// Windows: "C:", "D:", "E:", the real `reg` (its output read in the console's code page) and
// the system's drive types. Linux: the drives c:, d:, e: of the Wine prefix ($WINEPREFIX, else
// ~/.wine), all fixed, and no `reg` (the Steam stage is skipped, as on a machine without
// Steam).
SearchWorld defaultSearchWorld();

// Game folders found by the search, cleaned, in the order found, each at most once:
// the Steam folder from the registry value SteamPath (its "Half-Life" and "Counter-Strike"
// folders), then fixed places on each drive, then every folder one and two levels below each
// drive root. Only fixed drives are looked at: a card reader or an optical drive without a
// disk is passed over rather than asked. Slow on large drives: background tasks only. Never
// fails; every failure is skipped silently.
std::vector<std::string> candidates();
std::vector<std::string> candidates(const SearchWorld& world);

}  // namespace zentar
