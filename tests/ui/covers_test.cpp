/*
 * Tests how pack covers are fetched, checked, shrunk to thumbnails and kept on disk. Small
 * in-memory PNG and JPEG fixtures are put on a test web server, the fixture's load() feeds their
 * addresses to the loader, and the tests then look at two places: the shared covers map, read
 * under coversMu, and the files in the cache directory. The plain tests exercise file naming,
 * thumbnail drawing and decoding directly, without the network. The file counts hold only if a
 * test starts with an empty cache directory.
 */
#include "app/cover_loader.h"
#include "ui/covers.h"
#include "values/covers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
// A private copy of the writer, for making JPEG fixtures.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "config/config.h"
#include "platform/file.h"
#include "support/test_web.h"
#include "ui/headless_canvas.h"
#include "ui/paint_world.h"
#include "ui/palette.h"
#include "values/paths.h"

namespace zentar {
namespace {

using testing::webBase;
using testing::webNamespace;
using testing::webPutFile;
using testing::webPutRule;
using testing::webRequests;

class Covers : public testing::PaintTest {
 protected:
  std::string cacheDir() const { return joinPath(exeDir, "cache"); }
  std::size_t cacheFiles() const {
    std::size_t n = 0;
    // With an error code instead of exceptions, a cache directory that does not exist yet counts
    // as zero files.
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(std::filesystem::u8path(cacheDir()), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      ++n;
    }
    return n;
  }
  // Runs the loader over packs given as (id, image address).
  void load(const std::vector<std::pair<std::string, std::string>>& packs) {
    // The least a pack list needs here: a "skins" array of objects with id, img and name. The
    // document is local to this call, and the tests look at the results as soon as it returns.
    Json doc = {{"skins", Json::array()}};
    for (const auto& [id, img] : packs)
      doc["skins"].push_back({{"id", id}, {"img", img}, {"name", id}});
    loadCovers(&doc, httpClient(), cacheDir());
  }
  std::optional<Image> cover(const std::string& id) {
    // The picture is copied out while the lock is held, so callers can inspect it afterwards
    // without holding coversMu.
    std::lock_guard lock(coversMu);
    auto it = covers.find(id);
    if (it == covers.end()) return std::nullopt;
    return it->second;
  }
};

// A w×h picture of one colour, as PNG bytes.
std::string png(int w, int h, ColorRef screen) {
  Image img(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) img.set(x, y, unpack(screen));
  }
  auto bytes = encodePng(img);
  // The function returns a value, so a fatal ASSERT cannot be used; a failed encoding is recorded
  // and an empty string goes on to the caller.
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::string();
}

// A w×h baseline JPEG of one colour.
std::string jpeg(int w, int h, ColorRef screen) {
  std::vector<unsigned char> rgb;
  for (int i = 0; i < w * h; ++i) {
    // The lowest byte of a ColorRef is red, while the JPEG writer wants R, G, B in that order:
    // 0x00C06030 becomes 0x30, 0x60, 0xC0.
    rgb.push_back(static_cast<unsigned char>(screen & 0xFF));
    rgb.push_back(static_cast<unsigned char>((screen >> 8) & 0xFF));
    rgb.push_back(static_cast<unsigned char>((screen >> 16) & 0xFF));
  }
  std::string out;
  // The writer hands over its output in pieces, so each call appends. The lambda captures nothing
  // because it must convert to a plain C callback; the string travels through ctx.
  auto sink = [](void* ctx, void* data, int size) {
    static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                           static_cast<std::size_t>(size));
  };
  EXPECT_TRUE(stbi_write_jpg_to_func(sink, &out, w, h, 3, rgb.data(), 90));
  return out;
}

// A PNG whose header declares w×h and which holds nothing else worth decoding.
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
  std::string s = "\x89PNG\r\n\x1a\n";
  // PNG integers are big-endian, so the highest byte goes first: 30000 is 0x7530 and is written as
  // 00 00 75 30.
  auto be = [&](std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // Length of the IHDR data: 4 bytes of width, 4 of height and the 5 single-byte fields below.
  be(13);
  s += "IHDR";
  be(w);
  be(h);
  // The explicit length keeps the zero bytes, at which a plain literal would end.
  s += std::string("\x08\x06\x00\x00\x00", 5);
  be(0);  // CRC left wrong: only the size must be read
  s += std::string(64, '\0');
  return s;
}

TEST(CoverFileName, EveryIdLandsAsItsOwnPlainFile) {
  // Many ids are near twins that a careless mapping would merge: "Pack" and "pack" on a file
  // system that ignores case, "A" and "~41" if the escape character were not itself escaped, the
  // two long ones if names were simply cut.
  const std::vector<std::string> ids = {
      "severnoe-siyanie",
      "../../etc/passwd",
      "a/b",
      "a\\b",
      "a_b",
      "CON",
      "con",
      "con.txt",
      "Con",
      "COM1",
      "com1",
      "lpt9.png",
      "nul ",
      "pack.",
      "pack ",
      "a:b",
      "a*b?c\"<>|",
      std::string(300, 'x'),
      std::string(300, 'x') + "y",
      "Pack",
      "pack",
      "~41",
      "A",
      "Мега пак",
      std::string("a\0b", 3),
      "com¹",
      ".",
      "..",
      "aux.tar.gz",
  };
  std::set<std::string> names;
  for (const std::string& id : ids) {
    std::string name = coverFileName(id);
    // One character plus ".jpg" is the shortest name allowed. This must stop the test, since
    // size() - 4 below would wrap around on a shorter name.
    ASSERT_GE(name.size(), 5u) << id;
    ASSERT_EQ(name.substr(name.size() - 4), ".jpg") << id;
    std::string base = name.substr(0, name.size() - 4);
    EXPECT_LE(name.size(), 120u) << id;
    for (char ch : base) {
      bool ok = (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_' ||
                ch == '~';
      EXPECT_TRUE(ok) << id << " -> " << name;
    }
    // Windows reserves these device names even when an extension follows, so "con.jpg" would not
    // be an ordinary file.
    for (const char* dev : {"con", "prn", "aux", "nul", "com1", "com9", "lpt1", "lpt9"}) {
      EXPECT_NE(base, dev) << id;
    }
    EXPECT_TRUE(names.insert(name).second) << id << " shares " << name;
  }
  EXPECT_EQ(coverFileName("severnoe-siyanie"), "severnoe-siyanie.jpg");
  // An escape is "~" and the byte in two hex digits: "/" is 0x2F, giving "~2f". For "con" it is
  // enough to escape the first letter, 0x63.
  EXPECT_EQ(coverFileName("a/b"), "a~2fb.jpg");
  EXPECT_EQ(coverFileName("con"), "~63on.jpg");
}

TEST(CoverThumb, StretchedAndRoundedIntoTheListBackground) {
  // The 4:1 picture is far wider than the thumbnail's shape. Cropping or letterboxing is not told
  // apart from stretching by colour alone, but bars at the middle of the picture would show.
  Image pic(2000, 500);
  for (int y = 0; y < 500; ++y) {
    for (int x = 0; x < 2000; ++x) pic.set(x, y, Color{200, 40, 20, 255});  // RGBA
  }
  Image t = roundedThumb(pic);
  ASSERT_EQ(t.width(), kThumbW);
  ASSERT_EQ(t.height(), kThumbH);
  // RGBA order: the corners are colSurface (#16181C), the middle the picture's colour.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{75, 0}, std::pair{0, 41}, std::pair{75, 41}}) {
    EXPECT_EQ(t.get(x, y), (Color{0x16, 0x18, 0x1C, 255})) << x << "," << y;
  }
  EXPECT_EQ(t.get(38, 21), (Color{200, 40, 20, 255}));
  // Eight pixels along the top edge the corner's curve has already ended, which bounds the
  // rounding radius.
  EXPECT_EQ(t.get(8, 0), (Color{200, 40, 20, 255}));
}

TEST_F(Covers, OnlyWholePicturesFromA200AreStoredAndUsed) {
  const std::string ns = webNamespace();
  struct Case {
    const char* id;
    std::string path;
    bool stored;
  };
  webPutFile(ns + "/ok.png", png(40, 20, hexColor(0x0AC81E)));
  webPutFile(ns + "/ok.jpg", jpeg(64, 48, hexColor(0x3060C0)));
  webPutFile(ns + "/wide.png", png(2000, 500, hexColor(0xC80A1E)));
  webPutRule(
      ns + "/missing.png",
      R"({"status":404,"contentType":"text/html","body":"<html><body>Not found</body></html>"})");
  std::string big = png(40, 20, hexColor(0x010203));
  // A whole, valid picture padded with zeros to 6 MiB, so its length is what sets it apart from
  // ok.png.
  big.resize(6u * 1024 * 1024, '\0');
  webPutFile(ns + "/big.png", big);
  webPutFile(ns + "/huge.png", pngHeader(30000, 30000));
  webPutFile(ns + "/html.jpg", "<html>not a picture</html>");
  const Case cases[] = {
      {"ok", ns + "/ok.png", true},      {"jpeg", ns + "/ok.jpg", true},
      {"wide", ns + "/wide.png", true},  {"missing", ns + "/missing.png", false},
      {"big", ns + "/big.png", false},   {"huge", ns + "/huge.png", false},
      {"html", ns + "/html.jpg", false}, {"relative", "/relative.png", false},
  };
  std::vector<std::pair<std::string, std::string>> packs;
  for (const Case& c : cases) {
    // The "relative" case keeps its bare path, with no scheme or host. The id is wrapped in
    // std::string because comparing two char pointers would compare addresses.
    std::string url =
        c.path[0] == '/' && std::string(c.id) != "relative" ? webBase() + c.path : c.path;
    packs.emplace_back(c.id, url);
  }
  load(packs);
  for (const Case& c : cases) {
    EXPECT_EQ(cover(c.id).has_value(), c.stored) << c.id;
    // Memory and disk must agree: a rejected download may not leave a file behind for a later
    // start to find.
    bool file = readFile(joinPath(cacheDir(), coverFileName(c.id))).ok();
    EXPECT_EQ(file, c.stored) << c.id;
  }
  EXPECT_EQ(cacheFiles(), 3u);
  auto ok = cover("ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->width(), kThumbW);
  EXPECT_EQ(ok->get(38, 21), unpack(hexColor(0x0AC81E)));  // working order of #0AC81E
  EXPECT_EQ(ok->get(0, 0), unpack(colSurface));
  // One change is announced per stored cover; the five rejected ones announce nothing.
  EXPECT_EQ(view.changes(part::covers), 3);
  // The JPEG is lossy: its middle is close to the colour it was made of.
  Color mid = cover("jpeg")->get(38, 21), want = unpack(hexColor(0x3060C0));
  EXPECT_NEAR(mid.r, want.r, 6);
  EXPECT_NEAR(mid.g, want.g, 6);
  EXPECT_NEAR(mid.b, want.b, 6);
}

TEST_F(Covers, TheCacheServesLaterStartsAndDamagedFilesAreFetchedAgain) {
  const std::string ns = webNamespace();
  webPutFile(ns + "/c.png", png(8, 8, hexColor(0x0000FF)));
  load({{"pack", webBase() + ns + "/c.png"}});
  ASSERT_TRUE(cover("pack"));
  EXPECT_EQ(webRequests(ns + "/c.png").size(), 1u);
  {
    std::lock_guard lock(coversMu);
    // Emptying the map imitates a restart: only the files on disk survive, so the next load has to
    // use them or ask the server.
    covers.clear();
  }
  load({{"pack", webBase() + ns + "/c.png"}});  // the next start: from the cache
  EXPECT_TRUE(cover("pack"));
  EXPECT_EQ(webRequests(ns + "/c.png").size(), 1u);
  // An error page left in the cache by an older launcher is replaced.
  testing::writeTestFile(joinPath(cacheDir(), coverFileName("pack")), "<html>502</html>");
  {
    std::lock_guard lock(coversMu);
    covers.clear();
  }
  load({{"pack", webBase() + ns + "/c.png"}});
  EXPECT_TRUE(cover("pack"));
  // The count moves from 1 to 2 only here, which shows that the damaged file caused a new
  // download.
  EXPECT_EQ(webRequests(ns + "/c.png").size(), 2u);
  EXPECT_TRUE(decodeCover(testing::readTestFile(joinPath(cacheDir(), coverFileName("pack")))).ok());
}

TEST_F(Covers, HostileIdsStayInsideTheCacheAndApart) {
  const std::string ns = webNamespace();
  // Two colours make a mix-up visible: had "a/b" and "a_b" shared a file or an entry, one of them
  // would show the other's picture.
  webPutFile(ns + "/red.png", png(8, 8, hexColor(0xFF0000)));
  webPutFile(ns + "/blue.png", png(8, 8, hexColor(0x0000FF)));
  // "a/b" and "a_b" would share a name if separators simply became '_'.
  load({{"a/b", webBase() + ns + "/red.png"},
        {"a_b", webBase() + ns + "/blue.png"},
        {"../escape", webBase() + ns + "/red.png"},
        {"CON", webBase() + ns + "/red.png"},
        {"pack. ", webBase() + ns + "/red.png"},
        {std::string(400, 'z'), webBase() + ns + "/red.png"}});
  EXPECT_EQ(cover("a/b")->get(30, 20), unpack(hexColor(0xFF0000)));
  EXPECT_EQ(cover("a_b")->get(30, 20), unpack(hexColor(0x0000FF)));
  EXPECT_TRUE(cover("../escape"));
  EXPECT_TRUE(cover("CON"));
  EXPECT_TRUE(cover("pack. "));
  EXPECT_TRUE(cover(std::string(400, 'z')));
  EXPECT_EQ(cacheFiles(), 6u);
  // The cache lies directly under exeDir, so "../escape" joined to it unescaped would have landed
  // here.
  EXPECT_FALSE(readFile(joinPath(exeDir, "escape.jpg")).ok());
}

TEST(CoverDecode, SizeIsCheckedBeforeDecoding) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
  };
  // At four bytes a pixel, 30000×30000 would need about 3.6 GB, hence the check on the header
  // before any pixels are unpacked. 4097×10 has only 40,970 pixels but one side over 4096.
  const Case cases[] = {
      {"30000×30000", pngHeader(30000, 30000), false},
      {"4097×10", pngHeader(4097, 10), false},
      {"4096×4096 header only", pngHeader(4096, 4096), false},  // passes the size, fails to decode
      {"small", png(3, 2, hexColor(0x010203)), true},
      {"text", "hello", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeCover(c.bytes).ok(), c.ok) << c.what;
}

}  // namespace
}  // namespace zentar
