// Signatures of downloaded files: ECDSA over NIST P-256 with SHA-256 (CNG on Windows, OpenSSL on
// Linux), checked over the file's bytes as they lie on disk.
//
// Formats, the same the publisher's signing script writes (tests/install/fixtures/sig shows it):
//  - public key: the 65-byte uncompressed point 0x04 || X || Y, coordinates big-endian; the
//    build setting ZENTAR_UPDATE_PUBKEY holds it as 130 hex digits;
//  - signature: the raw 64 bytes r || s, each 32 bytes big-endian (the form CNG takes as it
//    is), published as the signed file's address with ".sig" appended.
// Errors are Russian and say which of key, signature or file was wrong. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zentar {

inline constexpr std::size_t kSigKeySize = 65;  // 0x04 || X || Y
inline constexpr std::size_t kSigSize = 64;     // r || s

// The key's bytes from its hex digits (either case; blanks around are ignored).
Result<std::string> parseSigKeyHex(std::string_view hex);

// Succeeds when `sig` is a valid signature of the file at `path` under `key` (the raw forms
// above). The file is read in chunks, so its size does not matter.
Error verifyFileSig(const std::string& path, std::string_view sig, std::string_view key);

namespace sigdetail {
// The platform's check, after verifyFileSig has checked the sizes and the point's form.
Error verify(const std::string& path, std::string_view sig, std::string_view key);
inline constexpr std::size_t kChunk = 64 * 1024;
std::string badKeyText();
std::string mismatchText();
}  // namespace sigdetail

}  // namespace zentar
