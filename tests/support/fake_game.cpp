/*
 * Prepares a game folder around a substitute executable and reads back the text records its runs
 * leave there. The program is found relative to the test binary and copied in; later the folder is
 * scanned and each record file parsed, once or repeatedly until enough have appeared. Nothing is
 * remembered between calls, so records of earlier runs in the same folder count too.
 */
#include "support/fake_game.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file.h"
#include "platform/sys.h"
#include "support/sandbox.h"

namespace fs = std::filesystem;

namespace zentar::testing {

namespace {

// Goes through u8string because a path built from plain char would be read in the code page on
// Windows, spoiling non-ASCII names.
fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string text(const fs::path& p) {
  auto s = p.u8string();
  return std::string(s.begin(), s.end());
}

// Backslash and n become a line feed, backslash and r a carriage return, and a doubled backslash a
// single one; a lone backslash at the very end is kept.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Each line is a key, a space and an escaped value, split at the first space only: "arg a b" adds
// the argument "a b". Repeated arg and crt lines keep their order, unknown keys are skipped, and
// the last line needs no line feed.
GameRecord parseRecord(const std::string& content) {
  GameRecord r;
  std::size_t pos = 0;
  while (pos < content.size()) {
    std::size_t nl = content.find('\n', pos);
    std::string_view line(content.data() + pos,
                          (nl == std::string::npos ? content.size() : nl) - pos);
    pos = nl == std::string::npos ? content.size() : nl + 1;
    std::size_t sp = line.find(' ');
    std::string_view key = line.substr(0, sp);
    std::string value = sp == std::string_view::npos ? "" : unescape(line.substr(sp + 1));
    if (key == "cwd") r.cwd = value;
    if (key == "program") r.program = value;
    if (key == "cmdline") r.cmdline = value;
    if (key == "arg") r.args.push_back(value);
    if (key == "crt") r.crt.push_back(value);
  }
  return r;
}

}  // namespace

std::string fakeGamePath() {
  auto exe = exePath();
  EXPECT_TRUE(exe.has_value()) << "the test binary's path is unknown";
  if (!exe) return "";
  // build/<preset>/tests/zentar-tests -> build/<preset>/tools/fakegame/hl
  fs::path tools = u8(*exe).parent_path().parent_path() / "tools" / "fakegame";
  for (const char* name : {"hl.exe", "hl"}) {
    if (fs::is_regular_file(tools / name)) return text(tools / name);
  }
  ADD_FAILURE() << "the fake game is not built in " << text(tools);
  return "";
}

void installFakeGame(const std::string& folder) {
  std::string game = fakeGamePath();
  ASSERT_FALSE(game.empty());
  fs::create_directories(u8(folder) / "cstrike");
  fs::path hl = u8(folder) / "hl.exe";
  fs::copy_file(u8(game), hl, fs::copy_options::overwrite_existing);
  fs::permissions(hl, fs::perms::owner_exec, fs::perm_options::add);
}

std::vector<GameRecord> gameRecords(const std::string& folder) {
  std::vector<GameRecord> out;
  // With the error code, a folder that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(u8(folder), ec)) {
    std::string name = text(e.path().filename());
    if (name.rfind("hl-record-", 0) == 0 && name.size() > 4 &&
        name.substr(name.size() - 4) == ".txt") {
      // Under Wine the renamed record can be held for a moment by the rename itself, and opening
      // it then fails; such a record is read on a later look, not taken as an empty one.
      const std::string content = readTestFile(text(e.path()));
      if (!content.empty()) out.push_back(parseRecord(content));
    }
  }
  return out;
}

std::vector<GameRecord> waitGameRecords(const std::string& folder, std::size_t count) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    auto records = gameRecords(folder);
    // Checked before the deadline, so records found by a late last scan still count; more than
    // count may be returned.
    if (records.size() >= count) return records;
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "the fake game left " << records.size() << " of " << count << " records in "
                    << folder;
      return records;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace zentar::testing
