// The game folder and the automatic search, on fake drives in a temporary folder and with a
// stand-in for `reg`: the same cases run natively and as the Windows binary.
#include "game/folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>

#include "platform/file.h"
#include "support/sandbox.h"
#include "values/state.h"

namespace zentar {
namespace {

using namespace zentar::testing;
using List = std::vector<std::string>;
namespace fs = std::filesystem;

fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

// A path below `base` written out with the platform's separator, not through the code under
// test.
std::string below(const std::string& base, std::initializer_list<std::string> parts) {
  std::string out = base;
  for (const auto& p : parts) out += kPathSep + p;
  return out;
}

void makeDirs(const std::string& p) { fs::create_directories(u8(p)); }

// A file in `folder`, made with its parents.
void makeFile(const std::string& folder, const std::string& name) {
  makeDirs(folder);
  writeTestFile(below(folder, {name}), "MZ");
}

// A folder that passes validCS: a file "hl.exe" and a folder "cstrike".
void makeGame(const std::string& p) {
  makeDirs(below(p, {"cstrike"}));
  makeFile(p, "hl.exe");
}

std::string withForwardSlashes(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// What `reg query` prints for the value (Windows' layout: CRLF, four-space columns).
std::string regOutput(const std::string& steam) {
  return "\r\nHKEY_CURRENT_USER\\Software\\Valve\\Steam\r\n    SteamPath    REG_SZ    " + steam +
         "\r\n\r\n";
}

RegQuery answer(Result<Captured> r, List* asked = nullptr) {
  return [r, asked](const List& args) {
    if (asked) *asked = args;
    return r;
  };
}

TEST(GameFolder, FileAndFolderTests) {
  TempDir dir;
  const std::string game = below(dir.path(), {"CS 1.6"});
  makeGame(game);
  const std::string hlFolder = below(dir.path(), {"hl-folder"});  // "hl.exe" is a folder
  makeDirs(below(hlFolder, {"hl.exe"}));
  makeDirs(below(hlFolder, {"cstrike"}));
  const std::string noMod = below(dir.path(), {"no-mod"});  // hl.exe but no cstrike
  makeFile(noMod, "hl.exe");
  const std::string modFile = below(dir.path(), {"mod-file"});  // "cstrike" is a file
  makeFile(modFile, "hl.exe");
  makeFile(modFile, "cstrike");

  struct Case {
    std::string path;
    bool file, folder, valid;
  };
  const std::array cases = {
      Case{game, false, true, true},
      Case{game + kPathSep, false, true, true},
      Case{below(game, {"hl.exe"}), true, false, false},
      Case{below(game, {"cstrike"}), false, true, false},
      Case{hlFolder, false, true, false},
      Case{noMod, false, true, false},
      Case{modFile, false, true, false},
      Case{below(dir.path(), {"missing"}), false, false, false},
      Case{"", false, false, false},
  };
  for (const auto& [path, file, folder, valid] : cases) {
    EXPECT_EQ(fileExists(path), file) << path;
    EXPECT_EQ(isDir(path), folder) << path;
    EXPECT_EQ(validCS(path), valid) << path;
  }
}

class CsDir : public SpineTest {};

TEST_F(CsDir, GateBeforeTheFolderIsUsed) {
  const std::string game = below(dir.path(), {"Игры", "CS 1.6"});
  makeGame(game);
  const std::string doubled = dir.path() + kPathSep + kPathSep + "Игры" + kPathSep + "CS 1.6";
  struct Case {
    std::string csPath;
    std::string want;  // the folder, or the error text
    bool ok;
  };
  const std::array cases = {
      Case{"", "папка CS не указана — настройка ниже", false},
      Case{" \t\n", "папка CS не указана — настройка ниже", false},
      Case{game, game, true},
      Case{"  " + game + " \t", game, true},  // trimmed, nothing else
      Case{doubled, doubled, true},           // not cleaned
      Case{dir.path(), "в папке нет hl.exe и cstrike", false},
      Case{below(game, {"cstrike"}), "в папке нет hl.exe и cstrike", false},
  };
  for (const auto& [csPath, want, ok] : cases) {
    state.CsPath = csPath;
    auto r = csDir();
    ASSERT_EQ(r.ok(), ok) << csPath;
    EXPECT_EQ(ok ? *r : r.error().text(), want) << csPath;
  }
}

class Search : public ::testing::Test {
 protected:
  std::string drive(const std::string& letter) { return below(dir.path(), {letter}); }
  SearchWorld world(RegQuery reg) {
    return SearchWorld{{drive("C"), drive("D"), drive("E")}, std::move(reg)};
  }
  TempDir dir;
};

TEST_F(Search, OrderStagesAndNoDuplicates) {
  const std::string C = drive("C"), D = drive("D"), E = drive("E"), F = drive("F");
  const std::string steam = below(C, {"Program Files (x86)", "Steam"});
  makeGame(below(steam, {"steamapps", "common", "Half-Life"}));
  makeGame(below(steam, {"steamapps", "common", "Counter-Strike"}));
  // Fixed places: suffixes 1, 6 and 9 on C:, 7 on D:.
  makeGame(below(C, {"Games", "CS 1.6"}));
  makeGame(below(C, {"CS16"}));
  makeGame(below(C, {"Steam", "steamapps", "common", "Half-Life"}));
  makeGame(below(D, {"Games", "CS"}));
  // Not games: hl.exe without cstrike, and an "hl.exe" that is a folder.
  makeFile(below(C, {"Games", "Counter-Strike 1.6"}), "hl.exe");
  makeDirs(below(E, {"CS 1.6", "hl.exe"}));
  makeDirs(below(E, {"CS 1.6", "cstrike"}));
  // Scan: a second-level game, a first-level game with another inside it (not looked into),
  // one three levels deep and one on F: (both out of reach), names sorted by bytes.
  makeGame(below(C, {"Apps", "CS"}));
  makeGame(below(C, {"Apps", "Deep", "CS"}));
  makeGame(below(C, {"Zgame"}));
  makeGame(below(C, {"Zgame", "inner"}));
  makeGame(below(D, {"a-game"}));
  makeGame(below(D, {"Б-игра"}));
  makeGame(below(F, {"CS 1.6"}));
  makeFile(C, "file.txt");
  std::error_code ec;  // a link to a game is not a folder of the drive (where links can be made)
  fs::create_directory_symlink(u8(below(C, {"Zgame"})), u8(below(C, {"link"})), ec);

  // Steam writes its folder with forward slashes and a trailing one.
  List asked;
  auto found =
      candidates(world(answer(Captured{0, regOutput(withForwardSlashes(steam) + "/")}, &asked)));
  EXPECT_EQ(asked, (List{"query", "HKCU\\Software\\Valve\\Steam", "/v", "SteamPath"}));
  const List want = {
      below(steam, {"steamapps", "common", "Half-Life"}),
      below(steam, {"steamapps", "common", "Counter-Strike"}),
      below(C, {"Games", "CS 1.6"}),
      below(C, {"CS16"}),
      below(C, {"Steam", "steamapps", "common", "Half-Life"}),
      below(D, {"Games", "CS"}),
      below(C, {"Apps", "CS"}),
      below(C, {"Zgame"}),
      below(D, {"a-game"}),
      below(D, {"Б-игра"}),
  };
  EXPECT_EQ(found, want);
}

TEST_F(Search, SteamStageReadsEveryMatchingLineAndSkipsFailures) {
  const std::string s1 = below(dir.path(), {"Steam1"}), s2 = below(dir.path(), {"Steam2"});
  makeGame(below(s1, {"steamapps", "common", "Counter-Strike"}));
  makeGame(below(s2, {"steamapps", "common", "Half-Life"}));
  const std::string hl2 = below(s2, {"steamapps", "common", "Half-Life"});
  const std::string cs1 = below(s1, {"steamapps", "common", "Counter-Strike"});
  makeGame(below(drive("C"), {"CS16"}));
  const std::string fixed = below(drive("C"), {"CS16"});

  struct Case {
    std::string name;
    Result<Captured> reg;
    List want;
  };
  const std::string twoLines =
      "SteamPath    REG_SZ    " + s1 + "\n\tSteamPath\tREG_SZ\t" + s2 + " \r\n";
  const std::vector<Case> cases = {
      {"reg cannot run", Error::of("reg: not found"), {fixed}},
      {"value missing", Captured{1, "ERROR: not found\r\n"}, {fixed}},
      {"two lines, in output order", Captured{0, twoLines}, {cs1, hl2, fixed}},
      {"another type", Captured{0, "    SteamPath    REG_DWORD    0x1\r\n"}, {fixed}},
      {"no value name", Captured{0, "    Path    REG_SZ    " + s1 + "\r\n"}, {fixed}},
      // Not read in the console's code page: "Игры" as code page 866 bytes is no UTF-8 and
      // names no folder; the search goes on.
      {"text that is not UTF-8",
       Captured{0,
                "    SteamPath    REG_SZ    " + below(dir.path(), {"\x88\xa3\xe0\xeb"}) + "\r\n"},
       {fixed}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(candidates(world(answer(c.reg))), c.want) << c.name;
  }
  // No `reg` at all, and no drives: nothing is found and nothing fails.
  EXPECT_EQ(candidates(SearchWorld{{drive("C")}, {}}), List{fixed});
  EXPECT_TRUE(candidates(SearchWorld{}).empty());
}

TEST_F(Search, OnlyFixedDrivesAreLookedAt) {
  const std::string C = drive("C"), D = drive("D"), E = drive("E");
  makeGame(below(C, {"CS16"}));  // a fixed place
  makeGame(below(D, {"CS16"}));
  makeGame(below(D, {"Игры", "CS"}));  // the scan
  makeGame(below(E, {"Games", "CS"}));
  List asked;
  SearchWorld w = world({});
  // D: stands for a card reader or an optical drive.
  w.fixed = [&asked, D](const std::string& drive) {
    asked.push_back(drive);
    return drive != D;
  };
  EXPECT_EQ(candidates(w), (List{below(C, {"CS16"}), below(E, {"Games", "CS"})}));
  EXPECT_EQ(asked, (List{C, D, E}));  // each drive asked once, in search order
  // Without the question every drive counts as fixed.
  w.fixed = {};
  EXPECT_EQ(candidates(w).size(), 4u);
}

TEST_F(Search, CandidatesAreInNormalForm) {
  makeGame(below(drive("C"), {"Games", "CS 1.6"}));
  // A drive given with doubled separators still yields clean paths.
  std::string messy = dir.path() + kPathSep + kPathSep + "C" + kPathSep;
  auto found = candidates(SearchWorld{{messy}, {}});
  ASSERT_EQ(found, List{below(drive("C"), {"Games", "CS 1.6"})});
  for (const auto& f : found) {
    EXPECT_EQ(cleanPath(f), f);
    if (nativeStyle() == PathStyle::windows) {
      EXPECT_EQ(f.find('/'), std::string::npos) << f;
    }
  }
}

}  // namespace
}  // namespace zentar
