/*
 * Checks file signatures against public keys, with the keys and signatures read from fixtures. One
 * test covers turning hex text into key bytes; the other writes variants of the signed payload
 * into a temporary folder and runs a table of file, signature and key combinations through
 * verifyFileSig. The key helper uses the parser that the first test checks, so a broken parser
 * shows up in both.
 */
#include "platform/sig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "support/fixtures.h"
#include "support/sandbox.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::sigFixture;
using testing::signedPayload;
using testing::TempDir;
using testing::writeTestFile;

// A fixture that doesn't parse is reported and gives an empty key. EXPECT is used because a fatal
// ASSERT can't stand in a function that returns a value.
std::string key(const std::string& name) {
  auto k = parseSigKeyHex(readTestFile(sigFixture(name)));
  EXPECT_TRUE(k.ok()) << name << ": " << k.error().text();
  return k.ok() ? k.value() : std::string();
}

TEST(SigTest, KeyHexParsesOnlyAPointOf130Digits) {
  std::string good = readTestFile(sigFixture("test_key.hex"));
  ASSERT_EQ(good.size(), 131u);  // 130 digits and a line end
  auto k = parseSigKeyHex(good);
  ASSERT_TRUE(k.ok()) << k.error().text();
  EXPECT_EQ(k->size(), kSigKeySize);
  // 130 digits make 65 bytes: 0x04, the mark of an uncompressed point, and 64 bytes of
  // coordinates.
  EXPECT_EQ((*k)[0], '\x04');
  std::string upper = good;
  // The cast to unsigned char matters: toupper is undefined for a negative char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(parseSigKeyHex(upper).value(), k.value());

  // In order: no digits, 64 bytes, 66 bytes, and the right length with two characters that aren't
  // hex. Cutting at 130 drops the line end, so the extra digits follow the key directly.
  const std::vector<std::string> bad = {"", good.substr(0, 128), good.substr(0, 130) + "00",
                                        "zz" + good.substr(2, 128)};
  for (const auto& hex : bad) EXPECT_FALSE(parseSigKeyHex(hex).ok()) << hex;
}

TEST(SigTest, VerifiesOnlyTheSignedBytesUnderTheSigningKey) {
  TempDir dir;
  const std::string signedFile = dir.file("payload.bin");
  writeTestFile(signedFile, signedPayload());
  std::string tampered = signedPayload();
  // The payload has to be longer than 100000 bytes for this index to exist.
  tampered[100000] = static_cast<char>(tampered[100000] ^ 1);  // in the second chunk
  writeTestFile(dir.file("tampered.bin"), tampered);
  writeTestFile(dir.file("empty.bin"), "");
  writeTestFile(dir.file("longer.bin"), signedPayload() + "x");

  const std::string good = readTestFile(sigFixture("payload.sig"));
  const std::string emptySig = readTestFile(sigFixture("empty.sig"));
  ASSERT_EQ(good.size(), kSigSize);
  ASSERT_EQ(emptySig.size(), kSigSize);
  std::string flipped = good;
  flipped[10] = static_cast<char>(flipped[10] ^ 0x40);
  const std::string signer = key("test_key.hex"), other = key("other_key.hex");

  struct Case {
    const char* what;
    std::string file, sig, key;
    bool ok;
    // Part of the expected error text, looked at only in rows that must be refused.
    std::string errorHas;
  };
  // Altered signatures and keys mostly keep their length, so the length check alone can't refuse
  // them. The key off the curve keeps its 65 bytes and leading 0x04; only the lowest bit of its
  // last byte, signer[64], changes.
  const std::vector<Case> cases = {
      {"good signature", signedFile, good, signer, true, ""},
      {"empty file, its own signature", dir.file("empty.bin"), emptySig, signer, true, ""},
      {"signature of another content", signedFile, emptySig, signer, false, "не подходит"},
      {"empty file, payload's signature", dir.file("empty.bin"), good, signer, false,
       "не подходит"},
      {"one bit changed in the file", dir.file("tampered.bin"), good, signer, false, "не подходит"},
      {"one byte added to the file", dir.file("longer.bin"), good, signer, false, "не подходит"},
      {"one bit changed in the signature", signedFile, flipped, signer, false, "не подходит"},
      {"signature of zeros", signedFile, std::string(64, '\0'), signer, false, "не подходит"},
      {"another key", signedFile, good, other, false, "не подходит"},
      {"truncated signature", signedFile, good.substr(0, 63), signer, false,
       "64 байта, а занимает 63"},
      {"empty signature", signedFile, "", signer, false, "занимает 0"},
      {"signature with a byte more", signedFile, good + "x", signer, false, "занимает 65"},
      {"key not a point form", signedFile, good, "\x02" + signer.substr(1), false, "ключ"},
      {"key off the curve", signedFile, good,
       signer.substr(0, 64) + static_cast<char>(signer[64] ^ 1), false, "ключ"},
      {"short key", signedFile, good, signer.substr(0, 33), false, "ключ"},
      {"missing file", dir.file("nothing.bin"), good, signer, false, "nothing.bin"},
  };
  for (const auto& c : cases) {
    Error err = verifyFileSig(c.file, c.sig, c.key);
    EXPECT_EQ(err.ok(), c.ok) << c.what << ": " << err.text();
    if (!c.ok) {
      EXPECT_NE(err.text().find(c.errorHas), std::string::npos) << c.what << ": " << err.text();
    }
  }
}

}  // namespace
}  // namespace zentar
