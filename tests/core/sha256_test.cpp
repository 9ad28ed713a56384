/*
 * Checks SHA-256 hashing against fixed digests, once through a single call and again through an
 * incremental hasher fed piece by piece. It also shows that finishing a hasher readies it for a
 * new message, and that the text check accepts 64 hex digits of either case and refuses other
 * lengths and characters.
 */
#include "core/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace zentar {
namespace {

TEST(Sha256, KnownDigestsWhateverThePiecesTheBytesArriveIn) {
  const std::string million(1000000, 'a');
  const struct {
    std::string data;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // padding spills a block
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [data, hex] : cases) {
    EXPECT_EQ(sha256Hex(sha256(data)), hex) << data.size();
    // At size 3 the 56-byte message takes 19 updates, the last of 2 bytes. The empty message makes
    // no update call at all, so finish must also work on a fresh hasher.
    for (std::size_t piece : {1u, 3u, 63u, 64u, 65u, 4096u}) {
      Sha256 h;
      for (std::size_t at = 0; at < data.size(); at += piece)
        h.update(std::string_view(data).substr(at, piece));
      EXPECT_EQ(sha256Hex(h.finish()), hex) << data.size() << " in pieces of " << piece;
      if (data.size() > 100000) break;  // one split is enough for the long one
    }
  }
}

TEST(Sha256, FinishStartsOver) {
  Sha256 h;
  h.update("abc");
  (void)h.finish();
  // The expected digest is that of one "abc"; bytes or a length left from the first message would
  // give another.
  h.update("abc");
  EXPECT_EQ(sha256Hex(h.finish()),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, PublishedDigestForm) {
  // 63 and 65 sit one off the limit on both sides.
  const std::string ok(64, 'a');
  const struct {
    std::string text;
    bool valid;
  } cases[] = {{ok, true},
               {std::string(64, 'F'), true},
               {"0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789", true},
               {std::string(63, 'a'), false},
               {std::string(65, 'a'), false},
               {std::string(63, 'a') + "g", false},
               {std::string(63, 'a') + " ", false},
               {"", false}};
  for (const auto& [text, valid] : cases) EXPECT_EQ(isSha256Hex(text), valid) << text;
}

}  // namespace
}  // namespace zentar
