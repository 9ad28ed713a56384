#include "install/zip_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "support/fixtures.h"
#include "support/sandbox.h"
#include "support/zip_writer.h"

namespace zentar {
namespace {

// The archives in tests/install/fixtures were made by Info-ZIP, Python's zipfile and by hand
// (make_fixtures.py there).
using testing::installFixture;
using testing::noise;

// The text content the fixtures were made with (text() in make_fixtures.py).
std::string text(std::size_t n) {
  const std::string phrase = "Зентар: пак для CS 1.6\n";
  std::string s;
  while (s.size() < n) s += phrase;
  s.resize(n);
  return s;
}

// What a whole read of a stream gave: the data delivered, and the error if it stopped on one.
struct ReadOut {
  std::string data;
  std::string error;  // empty when the stream reached its end
};

ReadOut readAll(ZipStream& s, std::size_t chunk = 4096) {
  ReadOut out;
  std::vector<char> buf(chunk);
  for (;;) {
    auto n = s.read(buf.data(), buf.size());
    if (!n.ok()) {
      out.error = n.error().text();
      return out;
    }
    if (*n == 0) return out;
    if (*n > chunk) {
      out.error = "read reported more than the buffer holds";
      return out;
    }
    out.data.append(buf.data(), *n);
  }
}

Result<ZipArchive> openFixture(const std::string& name) {
  return ZipArchive::open(installFixture(name));
}

TEST(ZipReaderTest, FixturesAreReachable) {
  auto bytes = readFile(installFixture("python.zip"));
  ASSERT_TRUE(bytes.ok()) << bytes.error().text();
  EXPECT_EQ(bytes->substr(0, 4), std::string("PK\x03\x04", 4));
}

// Archives that every tool in use writes: entries, their order, fields and exact data.
TEST(ZipReaderTest, ReadsArchivesOfOtherTools) {
  struct Want {
    std::string name;
    bool folder;
    int method;
    bool descriptor;
    bool utf8;
    std::string data;
  };
  struct Case {
    std::string file;
    std::vector<Want> entries;
  };
  const std::vector<Case> cases = {
      {"infozip.zip",
       {{"readme.txt", false, 8, false, false, text(5000)},
        {"empty.cfg", false, 0, false, false, ""},
        {"maps/", true, 0, false, false, ""},
        {"maps/de_zentar.bsp", false, 8, false, false, noise(70000, 1)},
        // Info-ZIP stores UTF-8 names as they are, without flag bit 11.
        {"звуки/", true, 0, false, false, ""},
        {"звуки/выстрел.wav", false, 8, false, false, text(3000)}}},
      {"infozip_stored.zip",
       {{"readme.txt", false, 0, false, false, text(5000)},
        {"noise.bin", false, 0, false, false, noise(9000, 2)}}},
      {"infozip_stream.zip",  // written into a pipe: data descriptors
       {{"readme.txt", false, 8, true, false, text(5000)},
        {"noise.bin", false, 8, true, false, noise(9000, 2)}}},
      {"infozip_stdin.zip",  // from a pipe into a pipe: ZIP64 local extra and descriptors
       {{"-", false, 8, true, false, text(40000)}}},
      {"infozip_zip64.zip",  // from a pipe into a file: ZIP64 end records and local extra
       {{"-", false, 8, false, false, text(40000)}}},
      {"python.zip",
       {{"readme.txt", false, 8, false, false, text(4000)},
        {"Моды/скин.mdl", false, 8, false, true, noise(3000, 7)},
        {"cfg/", true, 0, false, false, ""},
        {"data.bin", false, 0, false, false, noise(1000, 3)}}},
      {"python_stream.zip",
       {{"stream.txt", false, 8, true, false, text(20000)},
        {"stream64.bin", false, 8, true, false, noise(5000, 11)}}},
      {"python_zip64.zip",
       {{"big.txt", false, 8, false, false, text(70000)},
        {"raw.bin", false, 0, false, false, noise(2000, 5)}}},
      {"handmade_zip64.zip",  // every ZIP64 field in use, central and local
       {{"zip64/один.txt", false, 8, false, true, text(300000)},
        {"zip64/два.bin", false, 0, false, true, noise(1500, 9)},
        {"zip64/desc.txt", false, 8, true, true, text(900)}}},
      {"empty.zip", {}},
  };
  for (const auto& [file, want] : cases) {
    SCOPED_TRACE(file);
    auto a = openFixture(file);
    ASSERT_TRUE(a.ok()) << a.error().text();
    const auto& got = a->entries();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].name);
      EXPECT_EQ(got[i].name, want[i].name);
      EXPECT_EQ(got[i].isFolder(), want[i].folder);
      EXPECT_EQ(got[i].method, want[i].method);
      EXPECT_EQ(got[i].hasDescriptor(), want[i].descriptor);
      EXPECT_EQ(got[i].utf8, want[i].utf8);
      EXPECT_FALSE(got[i].encrypted());
      EXPECT_EQ(got[i].size, want[i].data.size());
      auto s = a->openEntry(i);
      ASSERT_TRUE(s.ok()) << s.error().text();
      EXPECT_EQ(s->size(), want[i].data.size());
      ReadOut r = readAll(*s);
      EXPECT_EQ(r.error, "");
      EXPECT_TRUE(r.data == want[i].data) << "data differs, " << r.data.size() << " bytes";
    }
  }
}

// Pieces of any size give the same data; the end stays the end.
TEST(ZipReaderTest, ReadsInPiecesOfAnySize) {
  auto a = openFixture("python_zip64.zip");
  ASSERT_TRUE(a.ok()) << a.error().text();
  const std::array chunks = {std::size_t{1}, std::size_t{3}, std::size_t{4095}, std::size_t{65536},
                             std::size_t{1} << 20};
  const std::array<std::string, 2> want = {text(70000), noise(2000, 5)};
  for (std::size_t chunk : chunks) {
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", entry " + std::to_string(i));
      auto s = a->openEntry(i);
      ASSERT_TRUE(s.ok()) << s.error().text();
      char none = 0;
      auto zero = s->read(&none, 0);
      ASSERT_TRUE(zero.ok());
      EXPECT_EQ(*zero, 0u);
      ReadOut r = readAll(*s, chunk);
      EXPECT_EQ(r.error, "");
      EXPECT_TRUE(r.data == want[i]);
      char buf[16];
      auto after = s->read(buf, sizeof buf);
      ASSERT_TRUE(after.ok());
      EXPECT_EQ(*after, 0u);
    }
  }
}

// A stream holds the archive file itself; entries can be opened in any order and more than once.
TEST(ZipReaderTest, StreamsOutliveTheArchiveAndInterleave) {
  std::vector<ZipStream> streams;
  {
    auto a = openFixture("infozip.zip");
    ASSERT_TRUE(a.ok()) << a.error().text();
    for (std::size_t i : {5u, 3u, 0u, 3u}) {
      auto s = a->openEntry(i);
      ASSERT_TRUE(s.ok()) << s.error().text();
      streams.push_back(std::move(*s));
    }
  }
  const std::array<std::string, 4> want = {text(3000), noise(70000, 1), text(5000),
                                           noise(70000, 1)};
  std::array<std::string, 4> got;
  // Take turns, a little from each stream.
  for (bool more = true; more;) {
    more = false;
    for (std::size_t k = 0; k < streams.size(); ++k) {
      char buf[777];
      auto n = streams[k].read(buf, sizeof buf);
      ASSERT_TRUE(n.ok()) << n.error().text();
      got[k].append(buf, *n);
      more |= *n > 0;
    }
  }
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_TRUE(got[k] == want[k]) << k;
}

// Names come as stored, byte for byte; folders by name or by the attributes of their host.
TEST(ZipReaderTest, NamesAndFolderAttributes) {
  struct Want {
    std::string name;
    bool folderAttr;
    bool folder;
    bool utf8;
  };
  const std::array want = {
      Want{"..\\evil.dll", false, false, true},
      Want{"maps/../../x.bsp", false, false, true},
      Want{"..hidden", false, false, true},
      Want{"/models/player.mdl", false, false, true},
      Want{"sound\\weapons\\ak47.wav", false, false, true},
      // A trailing backslash is no folder, and MS-DOS attributes without the bit are none.
      Want{"skins\\", false, false, true},
      Want{"skins\\x.mdl", false, false, true},
      Want{"dos_dir", true, true, true},
      Want{"ntfs_dir", true, true, true},
      Want{"unix_dir", true, true, true},
      // On Unix the mode decides; the MS-DOS bit in the low byte does not.
      Want{"unix_file_dos_bit", false, false, true},
      // A host whose attributes are not MS-DOS bits never marks a folder.
      Want{"mac_classic", false, false, true},
      Want{"textures/..", false, false, true},
      Want{"C:/Windows/evil.dll", false, false, true},
      // No flag bit 11: the bytes (here "Привет" in code page 866) come as they are.
      Want{"cp866-\x8f\xe0\xa8\xa2\xa5\xe2", false, false, false},
      Want{"ctl\x01name\n.txt", false, false, true},
      Want{"userconfig.cfg", false, false, true},
  };
  auto a = openFixture("handmade_names.zip");
  ASSERT_TRUE(a.ok()) << a.error().text();
  ASSERT_EQ(a->entries().size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const ZipEntry& e = a->entries()[i];
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(e.name, want[i].name);
    EXPECT_EQ(e.folderAttr, want[i].folderAttr);
    EXPECT_EQ(e.isFolder(), want[i].folder);
    EXPECT_EQ(e.utf8, want[i].utf8);
    // Every one of them is readable data all the same.
    auto s = a->openEntry(i);
    ASSERT_TRUE(s.ok()) << s.error().text();
    ReadOut r = readAll(*s);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.data.size(), e.size);
  }
}

// Entries that cannot be read give their error when opened or while read, never silently.
TEST(ZipReaderTest, EntryErrors) {
  struct Case {
    std::string file;
    std::string entry;
    std::string openError;  // empty: opens
    std::string readError;  // empty: reads to the end
  };
  const std::vector<Case> cases = {
      {"handmade_damaged.zip", "good.txt", "", ""},
      {"handmade_damaged.zip", "crc.txt", "", "crc.txt: контрольная сумма не совпадает"},
      {"handmade_damaged.zip", "stored_flip.bin", "",
       "stored_flip.bin: контрольная сумма не совпадает"},
      {"handmade_damaged.zip", "outgrow.bin", "", "outgrow.bin: размер данных не совпадает"},
      {"handmade_damaged.zip", "shrunk.bin", "", "shrunk.bin: размер данных не совпадает"},
      {"handmade_damaged.zip", "garbage.bin", "", "garbage.bin: сжатые данные повреждены"},
      {"handmade_damaged.zip", "cut.bin", "", "cut.bin: сжатые данные обрываются"},
      {"handmade_damaged.zip", "local_name.txt", "local_name.txt: локальный заголовок повреждён",
       ""},
      {"handmade_damaged.zip", "beyond.bin", "beyond.bin: данные записи выходят за пределы архива",
       ""},
      {"handmade_damaged.zip", "stored_sizes.bin", "stored_sizes.bin: размер данных не совпадает",
       ""},
      {"handmade_damaged.zip", "far_offset.txt", "far_offset.txt: локальный заголовок повреждён",
       ""},
      {"handmade_damaged.zip", "descriptor.txt", "", ""},
      {"handmade_damaged.zip", "local_crc.txt",
       "local_crc.txt: локальный заголовок не совпадает с центральным каталогом", ""},
      {"handmade_damaged.zip", "encrypted.txt", "encrypted.txt: запись зашифрована", ""},
      {"handmade_damaged.zip", "deflate64.bin", "deflate64.bin: метод сжатия 9 не поддерживается",
       ""},
      {"handmade_damaged.zip", "zero_size_grows.bin", "",
       "zero_size_grows.bin: размер данных не совпадает"},
      {"handmade_bomb.zip", "bomb.bin", "", "bomb.bin: размер данных не совпадает"},
      {"infozip_encrypted.zip", "readme.txt", "readme.txt: запись зашифрована", ""},
      {"python_methods.zip", "ok.txt", "", ""},
      {"python_methods.zip", "bzip2.txt", "bzip2.txt: метод сжатия 12 не поддерживается", ""},
      {"python_methods.zip", "lzma.txt", "lzma.txt: метод сжатия 14 не поддерживается", ""},
      // Control characters of a name do not reach a message.
      {"handmade_names.zip", "ctl\x01name\n.txt", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " / " + c.entry);
    auto a = openFixture(c.file);
    ASSERT_TRUE(a.ok()) << a.error().text();
    std::size_t index = a->entries().size();
    for (std::size_t i = 0; i < a->entries().size(); ++i) {
      if (a->entries()[i].name == c.entry) index = i;
    }
    ASSERT_LT(index, a->entries().size());
    const ZipEntry& e = a->entries()[index];
    auto s = a->openEntry(index);
    if (!c.openError.empty()) {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().text(), c.openError);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.error().text();
    ReadOut r = readAll(*s, 65536);
    EXPECT_EQ(r.error, c.readError);
    // Never more than the declared size reaches the caller, however much the data holds.
    EXPECT_LE(r.data.size(), e.size);
    if (!c.readError.empty()) {
      char buf[64];
      auto again = s->read(buf, sizeof buf);
      ASSERT_FALSE(again.ok()) << "an error must stay";
      EXPECT_EQ(again.error().text(), c.readError);
    }
  }
}

TEST(ZipReaderTest, ErrorMessagesShowNamesSafely) {
  // Turn an entry into an unsupported one in memory and look at the message.
  auto bytes = readFile(installFixture("handmade_names.zip"));
  ASSERT_TRUE(bytes.ok());
  std::string b = *bytes;
  const std::string name = "ctl\x01name\n.txt";
  // Central header: method at +10, name at +46.
  std::size_t at = b.rfind(name);
  ASSERT_NE(at, std::string::npos);
  b[at - 46 + 10] = 99;
  auto m = ZipArchive::fromBytes(b);
  ASSERT_TRUE(m.ok()) << m.error().text();
  std::size_t index = 0;
  while (index < m->entries().size() && m->entries()[index].name != name) ++index;
  auto s = m->openEntry(index);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().text(), "ctl?name?.txt: метод сжатия 99 не поддерживается");
}

// Archive paths are UTF-8 on every target; Russian user folders hold Cyrillic names.
TEST(ZipReaderTest, OpensPathsWithCyrillicNames) {
  testing::TempDir dir;
  std::string folder = dir.file("Загрузки");
  ASSERT_FALSE(makeDir(folder).failed());
  std::string path = joinPath(folder, "пак «скины».zip");
  testing::writeTestFile(path, testing::readTestFile(installFixture("python.zip")));
  auto a = ZipArchive::open(path);
  ASSERT_TRUE(a.ok()) << a.error().text();
  ASSERT_EQ(a->entries().size(), 4u);
  auto s = a->openEntry(1);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_TRUE(readAll(*s).data == noise(3000, 7));
}

TEST(ZipReaderTest, ArchiveErrors) {
  testing::TempDir dir;
  struct Case {
    std::string path;
    std::string error;  // the whole text, or its start when it ends in the system's reason
    bool prefix;
  };
  const std::vector<Case> cases = {
      {installFixture("not_a_zip.txt"), "не найден конец центрального каталога", false},
      {installFixture("truncated.zip"), "не найден конец центрального каталога", false},
      {dir.file("missing.zip"), "не удалось открыть " + dir.file("missing.zip"), true},
      {dir.path(), "не удалось открыть " + dir.path(), true},
  };
  for (const auto& [path, error, prefix] : cases) {
    SCOPED_TRACE(path);
    auto a = ZipArchive::open(path);
    ASSERT_FALSE(a.ok());
    if (prefix) {
      EXPECT_EQ(a.error().text().substr(0, error.size()), error) << a.error().text();
    } else {
      EXPECT_EQ(a.error().text(), error);
    }
  }
  // A file too short for any end record, and an empty one.
  for (const std::string& bytes : {std::string(), std::string("PK\x05\x06", 4)}) {
    auto a = ZipArchive::fromBytes(bytes);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().text(), "не найден конец центрального каталога");
  }
}

// An end record that claims a central directory just over the cap (64 MiB), behind a sparse
// file that really is that long: refused by its size, before the directory is allocated or read.
TEST(ZipReaderTest, DirectoryOverItsCapIsRefusedUnread) {
  testing::TempDir dir;
  const std::string path = dir.file("huge_directory.zip");
  constexpr std::uint32_t kOverCap = (64u << 20) + 1;
  testing::writeTestFile(path, "");
  std::filesystem::resize_file(fsPath(path), kOverCap);
  std::string end("PK\x05\x06", 4);
  auto le = [&end](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) end += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le(0, 2);         // this disk
  le(0, 2);         // the directory's disk
  le(1, 2);         // entries on this disk
  le(1, 2);         // entries in all
  le(kOverCap, 4);  // the directory's size: all the bytes before the end record
  le(0, 4);         // its offset
  le(0, 2);         // no comment
  {
    std::ofstream f(fsPath(path), std::ios::binary | std::ios::app);
    f.write(end.data(), static_cast<std::streamsize>(end.size()));
    ASSERT_TRUE(f.good());
  }
  auto a = ZipArchive::open(path);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().text(), "центральный каталог слишком велик");
}

// Data that inflates past its declared size never reaches the caller's buffer beyond one byte
// over that size, however large the buffer: a pack's lie about its size cannot make the
// launcher hold or write what the pack did not declare.
TEST(ZipReaderTest, DataPastItsDeclaredSizeStaysOutOfTheBuffer) {
  struct Case {
    std::uint64_t declared;
    std::size_t chunk;
  };
  for (auto [declared, chunk] : {Case{1000, 1 << 20}, Case{0, 1 << 20}, Case{5000, 4096}}) {
    SCOPED_TRACE(declared);
    const std::string data(400000, 'x');  // a thousandfold compression, as bombs have
    auto a = ZipArchive::fromBytes(
        testing::makeZip({{.name = "bomb.bin", .data = data, .deflate = true, .size = declared}}));
    ASSERT_TRUE(a.ok()) << a.error().text();
    auto s = a->openEntry(0);
    ASSERT_TRUE(s.ok()) << s.error().text();
    std::vector<char> buf(chunk, '\x5A');
    std::uint64_t delivered = 0;
    std::string error;
    for (;;) {
      std::fill(buf.begin(), buf.end(), '\x5A');
      auto n = s->read(buf.data(), buf.size());
      if (!n.ok()) {
        error = n.error().text();
        break;
      }
      ASSERT_GT(*n, 0u) << "the stream ended without its size check";
      delivered += *n;
    }
    EXPECT_EQ(error, "bomb.bin: размер данных не совпадает");
    EXPECT_LE(delivered, declared);
    // The failing read touched at most the one byte past the declared size.
    const std::size_t touched = static_cast<std::size_t>(declared - delivered) + 1;
    const auto untouched = std::find_if(buf.begin() + static_cast<std::ptrdiff_t>(touched),
                                        buf.end(), [](char c) { return c != '\x5A'; });
    EXPECT_EQ(untouched, buf.end()) << "written at " << (untouched - buf.begin());
  }
}

// Little-endian field writers for the damage done below.
void put16(std::string& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
std::uint32_t get32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// One change to a good archive's bytes, and the error opening it must give.
struct Damage {
  std::string what;
  std::function<void(std::string&)> damage;
  std::string error;
};

void expectRefused(const std::string& good, const std::vector<Damage>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    c.damage(b);
    auto a = ZipArchive::fromBytes(b);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().text(), c.error);
  }
}

// A directory that does not hold together is refused as a whole.
TEST(ZipReaderTest, DamagedDirectory) {
  auto read = readFile(installFixture("python.zip"));
  ASSERT_TRUE(read.ok());
  const std::string good = *read;
  const std::size_t end = good.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(end, std::string::npos);
  const std::uint32_t dirAt = get32(good, end + 16);
  const std::uint32_t dirSize = get32(good, end + 12);
  const std::string kDamaged = "центральный каталог повреждён";
  const std::vector<Damage> cases = {
      {"directory offset moved", [&](std::string& b) { put32(b, end + 16, dirAt + 1); }, kDamaged},
      {"directory offset past the end", [&](std::string& b) { put32(b, end + 16, 0xFFFFFFF0); },
       kDamaged},
      {"directory size past the end record",
       [&](std::string& b) { put32(b, end + 12, dirSize + 1); }, kDamaged},
      {"one entry more counted",
       [&](std::string& b) {
         put16(b, end + 8, 5);
         put16(b, end + 10, 5);
       },
       kDamaged},
      {"one entry fewer counted",
       [&](std::string& b) {
         put16(b, end + 8, 3);
         put16(b, end + 10, 3);
       },
       kDamaged},
      {"a name running past the directory", [&](std::string& b) { put16(b, dirAt + 28, 0xFFFF); },
       kDamaged},
      {"second disk", [&](std::string& b) { put16(b, end + 4, 1); },
       "многотомные архивы не поддерживаются"},
      {"comment longer than the file",
       [&](std::string& b) { put16(b, end + 20, static_cast<std::uint32_t>(b.size() - end)); },
       "не найден конец центрального каталога"},
  };
  expectRefused(good, cases);
  // Every cut of the file loses the end record.
  for (std::size_t n = 0; n < good.size(); ++n) {
    auto a = ZipArchive::fromBytes(good.substr(0, n));
    ASSERT_FALSE(a.ok()) << n;
    ASSERT_EQ(a.error().text(), "не найден конец центрального каталога") << n;
  }
}

TEST(ZipReaderTest, Zip64DirectoryDamage) {
  auto read = readFile(installFixture("handmade_zip64.zip"));
  ASSERT_TRUE(read.ok());
  const std::string good = *read;
  const std::size_t loc = good.rfind(std::string("PK\x06\x07", 4));
  const std::size_t end64 = good.rfind(std::string("PK\x06\x06", 4));
  const std::size_t central = good.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(loc, std::string::npos);
  ASSERT_NE(end64, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  const std::size_t extraAt = central + 46 + std::string("zip64/один.txt").size();
  const std::vector<Damage> cases = {
      {"locator points nowhere", [&](std::string& b) { put32(b, loc + 8, 0x7FFFFFFF); },
       "центральный каталог повреждён"},
      {"locator points at the wrong place",
       [&](std::string& b) { put32(b, loc + 8, static_cast<std::uint32_t>(end64 - 1)); },
       "центральный каталог повреждён"},
      {"several disks", [&](std::string& b) { put32(b, loc + 16, 2); },
       "многотомные архивы не поддерживаются"},
      {"ZIP64 extra field gone", [&](std::string& b) { put16(b, extraAt, 0x9999); },
       "центральный каталог повреждён"},
      {"ZIP64 extra field too short", [&](std::string& b) { put16(b, extraAt + 2, 8); },
       "центральный каталог повреждён"},
  };
  expectRefused(good, cases);
}

// The end record is found behind a comment, even one that holds a signature's bytes, and
// behind bytes that follow the comment.
TEST(ZipReaderTest, EndRecordBehindComments) {
  auto read = readFile(installFixture("infozip.zip"));
  ASSERT_TRUE(read.ok());
  const std::string good = *read;
  const std::size_t end = good.size() - 22;
  ASSERT_EQ(good.substr(end, 4), std::string("PK\x05\x06", 4));
  const std::string fakeEnd = std::string("PK\x05\x06", 4) + std::string(16, '\x01') + "\xF0\xFF";
  struct Case {
    std::string what;
    std::string comment;
    std::string trailer;  // after the comment, not counted in it
  };
  const std::vector<Case> cases = {
      {"plain comment", "Пак Зентар", ""},
      {"longest comment", std::string(0xFFFF, 'c'), ""},
      {"false end record inside", "x" + fakeEnd + "y", ""},
      {"false end record at the end", fakeEnd, ""},
      {"bytes after the comment", "comment", "trailing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string b = good;
    put16(b, end + 20, static_cast<std::uint32_t>(c.comment.size()));
    b += c.comment + c.trailer;
    auto a = ZipArchive::fromBytes(b);
    ASSERT_TRUE(a.ok()) << a.error().text();
    ASSERT_EQ(a->entries().size(), 6u);
    auto s = a->openEntry(3);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_TRUE(readAll(*s).data == noise(70000, 1));
  }
  // A comment longer than the longest a record can declare hides the record.
  std::string b = good + std::string(0x10000, 'c');
  auto a = ZipArchive::fromBytes(b);
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().text(), "не найден конец центрального каталога");
}

// Any single damaged byte gives an error somewhere, or the exact data: never wrong data
// reported as good.
TEST(ZipReaderTest, DamagedBytesNeverPassAsGoodData) {
  for (const std::string file : {"python.zip", "infozip_stream.zip", "infozip_stdin.zip"}) {
    SCOPED_TRACE(file);
    auto read = readFile(installFixture(file));
    ASSERT_TRUE(read.ok());
    const std::string good = *read;
    auto orig = ZipArchive::fromBytes(good);
    ASSERT_TRUE(orig.ok());
    std::vector<std::string> want;
    for (std::size_t i = 0; i < orig->entries().size(); ++i) {
      auto s = orig->openEntry(i);
      ASSERT_TRUE(s.ok());
      want.push_back(readAll(*s).data);
    }
    for (std::size_t at = 0; at < good.size(); ++at) {
      for (unsigned char flip : {0x01, 0x80, 0xFF}) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ flip);
        auto a = ZipArchive::fromBytes(b);
        if (!a.ok()) continue;
        // The directory may still parse (a changed date, name or count of a wrapped field);
        // what the entries deliver must then be right or be refused.
        for (std::size_t i = 0; i < a->entries().size() && i < want.size(); ++i) {
          auto s = a->openEntry(i);
          if (!s.ok()) continue;
          ReadOut r = readAll(*s, 1000);
          if (r.error.empty()) {
            ASSERT_TRUE(r.data == want[i])
                << "byte " << at << " ^ " << int(flip) << ", entry " << i;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace zentar
