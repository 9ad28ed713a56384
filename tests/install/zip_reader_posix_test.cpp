// The ZIP reader against archives that Info-ZIP `zip` and Python's zipfile make at run time,
// checked entry by entry against what Info-ZIP `unzip` lists and extracts from the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "install/zip_reader.h"
#include "platform/file.h"
#include "support/fixtures.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::noise;

// The status is what pclose returns, so only 0 has a plain meaning: the command ran and succeeded.
// It stays -1 when the shell could not be started.
struct Ran {
  int status = -1;
  std::string out;
};

// Only standard output is captured; error messages go to the test's own output. For a pipeline the
// status is that of its last command.
Ran run(const std::string& cmd) {
  Ran r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[65536];
  // Appending by count keeps zero bytes, which extracted binary files contain.
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  r.status = pclose(p);
  return r;
}

// Inside single quotes the shell treats nothing as special except the closing quote, so each one
// is written as close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// A final newline ends the last line and does not begin an empty one: "a\nb\n" gives two lines,
// and so does "a\nb".
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < s.size()) {
    std::size_t nl = s.find('\n', at);
    if (nl == std::string::npos) nl = s.size();
    out.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

// Cuts the last copy to reach exactly n bytes. The piece must not be empty, or the loop would
// never end for n above 0.
std::string repeated(const std::string& piece, std::size_t n) {
  std::string s;
  while (s.size() < n) s += piece;
  s.resize(n);
  return s;
}

class ZipReaderPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "python3"}) {
      // A skip in SetUp also keeps the test body from running, so a machine without these tools
      // reports a skip and not a failure.
      if (run(std::string("command -v ") + tool + " >/dev/null").status != 0) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    tree = dir.file("tree");
    ASSERT_FALSE(makeDir(tree).failed());
    // Sizes around the reader's 64 KiB input pieces, empty files, data that does not compress
    // and data that compresses a thousandfold, Cyrillic names, spaces and deep folders.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"readme.txt", repeated("Зентар, пак модов для CS 1.6\n", 5000)},
        {"empty.cfg", ""},
        {"one.byte", "x"},
        {"maps/de_zentar.bsp", noise(1 << 20, 1)},
        {"maps/zeros.wad", std::string(3 << 20, '\0')},
        {"sound/weapons/ak47 shot.wav", noise(65535, 2)},
        {"sound/weapons/m4a1.wav", noise(65536, 3)},
        {"sound/weapons/awp.wav", noise(65537, 4)},
        {"модели/игрок/скин.mdl", repeated("вершины ", 100000)},
        {"a/b/c/d/e/deep.txt", "deep"},
    };
    for (const auto& [name, data] : files) {
      std::string path = tree;
      std::size_t at = 0;
      // Makes each parent in turn: for "a/b/c/d/e/deep.txt" five folders, after which at is 10 and
      // the rest is "deep.txt". "sound/weapons" comes up three times, so makeDir has to succeed on
      // a folder that already exists.
      for (std::size_t slash; (slash = name.find('/', at)) != std::string::npos; at = slash + 1) {
        path = joinPath(path, name.substr(at, slash - at));
        ASSERT_FALSE(makeDir(path).failed());
      }
      testing::writeTestFile(joinPath(path, name.substr(at)), data);
    }
    // No file's path implies this folder, so it reaches an archive only through an entry of its
    // own.
    ASSERT_FALSE(makeDir(joinPath(tree, "empty folder")).failed());
  }

  // Compares our reading of an archive with unzip's: the same names in the same order, and for
  // every file entry the same bytes.
  void compareWithUnzip(const std::string& archive, std::size_t expectEntries) {
    auto a = ZipArchive::open(archive);
    ASSERT_TRUE(a.ok()) << a.error().text();
    Ran list = run("unzip -Z1 " + quote(archive));
    ASSERT_EQ(list.status, 0) << list.out;
    std::vector<std::string> names = lines(list.out);
    // The loop below indexes both lists with one counter, so the sizes must agree first.
    ASSERT_EQ(a->entries().size(), names.size());
    ASSERT_EQ(a->entries().size(), expectEntries);
    std::size_t files = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const ZipEntry& e = a->entries()[i];
      ASSERT_EQ(e.name, names[i]) << i;
      EXPECT_EQ(e.isFolder(), e.name.back() == '/') << e.name;
      // Each comparison starts an unzip process, so a huge archive is sampled: with 66000 entries
      // the contents of 0, 9973, 19946 and so on to 59838 are read, seven in all. The names are
      // still checked for every entry.
      if (e.isFolder() || (expectEntries > 1000 && i % 9973 != 0)) continue;
      auto s = a->openEntry(i);
      ASSERT_TRUE(s.ok()) << s.error().text();
      std::string ours;
      std::vector<char> buf(100000);
      for (;;) {
        // A read may return less than the buffer holds; only a count of 0 marks the end of the
        // entry.
        auto n = s->read(buf.data(), buf.size());
        ASSERT_TRUE(n.ok()) << e.name << ": " << n.error().text();
        if (*n == 0) break;
        ours.append(buf.data(), *n);
      }
      // unzip takes the name as a pattern; the test names hold no pattern characters.
      Ran theirs = run("unzip -p " + quote(archive) + " " + quote(e.name));
      ASSERT_EQ(theirs.status, 0) << e.name;
      // Compared as a bool so that a mismatch prints the two sizes and not megabytes of binary
      // data.
      EXPECT_TRUE(ours == theirs.out)
          << e.name << ": " << ours.size() << " bytes against " << theirs.out.size();
      ++files;
    }
    // Guards against a pass in which every entry was skipped as a folder.
    EXPECT_GT(files, 0u);
  }

  testing::TempDir dir;
  std::string tree;
};

TEST_F(ZipReaderPeerTest, InfoZipArchives) {
  struct Case {
    std::string what;
    std::string command;  // run in the tree; writes OUT
  };
  const std::vector<Case> cases = {
      {"deflate", "zip -q -r OUT ."},
      {"stored", "zip -q -r -0 OUT ."},
      {"fastest", "zip -q -r -1 OUT ."},
      {"into a pipe: data descriptors", "zip -q -r -9 - . | cat > OUT"},
      {"forced ZIP64", "zip -q -r -fz OUT ."},
      {"without extra attributes", "zip -q -r -X OUT ."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = dir.file("infozip.zip");
    // zip updates an archive that already exists, so the previous case's entries must not be there
    // to start from.
    removeFile(out);
    std::string cmd = c.command;
    cmd.replace(cmd.find("OUT"), 3, quote(out));
    // In the pipe case this is cat's status; a zip that failed there shows up in the comparison
    // instead.
    ASSERT_EQ(run("cd " + quote(tree) + " && " + cmd).status, 0);
    // Ten files and their eleven folders.
    compareWithUnzip(out, 21);
  }
}

TEST_F(ZipReaderPeerTest, PythonArchives) {
  struct Case {
    std::string what;
    std::string options;  // Python: arguments of ZipFile and of write
    bool pipe;
  };
  const std::vector<Case> cases = {
      {"deflate", "compression=zipfile.ZIP_DEFLATED", false},
      {"stored", "compression=zipfile.ZIP_STORED", false},
      {"deflate level 1", "compression=zipfile.ZIP_DEFLATED, compresslevel=1", false},
      {"into a pipe: data descriptors", "compression=zipfile.ZIP_DEFLATED", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out = dir.file("python.zip");
    removeFile(out);
    // The case's options are pasted into the ZipFile call. The root folder gets no entry, and
    // normpath turns "./one.byte" into "one.byte", so the count matches the Info-ZIP archives.
    std::string script =
        "import os, sys, zipfile\n"
        "tree = sys.argv[1]\n"
        "dest = sys.stdout.buffer if sys.argv[2] == '-' else sys.argv[2]\n"
        "with zipfile.ZipFile(dest, 'w', " +
        c.options +
        ") as z:\n"
        "    for root, dirs, files in sorted(os.walk(tree)):\n"
        "        dirs.sort()\n"
        "        rel = os.path.relpath(root, tree)\n"
        "        if rel != '.':\n"
        "            z.write(root, rel)\n"
        "        for f in sorted(files):\n"
        "            z.write(os.path.join(root, f), os.path.normpath(os.path.join(rel, f)))\n";
    testing::writeTestFile(dir.file("make.py"), script);
    // The cat makes Python's output a real pipe. Redirected straight to a file it would be
    // seekable, and zipfile would go back to fill in the sizes instead of writing data
    // descriptors.
    std::string cmd = "python3 " + quote(dir.file("make.py")) + " " + quote(tree) + " " +
                      (c.pipe ? "- | cat > " + quote(out) : quote(out));
    ASSERT_EQ(run(cmd).status, 0);
    compareWithUnzip(out, 21);
  }
}

// More entries than the 16-bit count holds: Python writes the ZIP64 end records for them.
TEST_F(ZipReaderPeerTest, MoreEntriesThanSixteenBitsCount) {
  // The 16-bit count ends at 65535. The folders get no entries of their own, so the total is
  // exactly 66000. Entry i holds its line i % 7 times: entry 9973 has five lines, and every
  // seventh entry, 0 included, is empty.
  std::string out = dir.file("many.zip");
  std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for i in range(66000):\n"
      "        z.writestr('d%02d/f%05d.txt' % (i // 1000, i), 'файл %d\\n' % i * (i % 7),\n"
      "                   zipfile.ZIP_DEFLATED if i % 1000 == 0 else zipfile.ZIP_STORED)\n";
  testing::writeTestFile(dir.file("many.py"), script);
  ASSERT_EQ(run("python3 " + quote(dir.file("many.py")) + " " + quote(out)).status, 0);
  compareWithUnzip(out, 66000);
}

}  // namespace
}  // namespace zentar
