// CNG check: the point imported as a BCRYPT_ECCPUBLIC_BLOB into the ECDSA_P256 provider, the
// file hashed in chunks by the SHA256 provider, and BCryptVerifySignature on r || s as it is.
#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "platform/sig.h"
#include "platform/utf16_win.h"

namespace zentar::sigdetail {

namespace {

// NTSTATUS values; ntstatus.h clashes with windows.h.
constexpr NTSTATUS kOk = 0;
constexpr NTSTATUS kInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);

// The status appears as eight hex digits, such as 0xC000A000: ten characters and the terminator,
// within the 16 of the buffer.
std::string statusText(const char* what, NTSTATUS st) {
  char hex[16];
  wsprintfA(hex, "0x%08lX", static_cast<unsigned long>(st));
  return std::string("проверка подписи: ") + what + " (код " + hex + ")";
}

// Owns a provider handle for one scope, so every early return in verify releases it; null means
// nothing was opened. A copy would close the handle twice, so this and the holders below stay
// plain locals.
struct Alg {
  BCRYPT_ALG_HANDLE h = nullptr;
  ~Alg() {
    if (h) BCryptCloseAlgorithmProvider(h, 0);
  }
};
struct Key {
  BCRYPT_KEY_HANDLE h = nullptr;
  ~Key() {
    if (h) BCryptDestroyKey(h);
  }
};
struct Hash {
  BCRYPT_HASH_HANDLE h = nullptr;
  ~Hash() {
    if (h) BCryptDestroyHash(h);
  }
};
struct File {
  // CreateFileW reports failure with this value rather than null, so it is the empty state here.
  HANDLE h = INVALID_HANDLE_VALUE;
  ~File() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

Error verify(const std::string& path, std::string_view sig, std::string_view key) {
  Alg ecdsa;
  NTSTATUS st = BCryptOpenAlgorithmProvider(&ecdsa.h, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
  if (st != kOk) return Error::of(statusText("нет ECDSA P-256", st));
  // An 8-byte header, then X and Y of 32 bytes each: 72 in all. The blob has no place for the
  // key's leading 0x04, so the copy below starts at the second byte.
  std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
  auto* head = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
  head->dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  head->cbKey = 32;
  std::copy(key.begin() + 1, key.end(), blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB));
  // Declared after ecdsa and therefore destroyed before it: the key goes first, then its provider.
  // The same order holds for hash and sha.
  Key k;
  st = BCryptImportKeyPair(ecdsa.h, nullptr, BCRYPT_ECCPUBLIC_BLOB, &k.h, blob.data(),
                           static_cast<ULONG>(blob.size()), 0);
  if (st != kOk) return Error::of(badKeyText());

  File f;
  // Sharing for reading only keeps others from opening the file for writing while it is hashed; a
  // file already open for writing fails here.
  f.h = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (f.h == INVALID_HANDLE_VALUE) {
    return Error::of("не удалось открыть " + path + " (код " + std::to_string(GetLastError()) +
                     ")");
  }

  Alg sha;
  st = BCryptOpenAlgorithmProvider(&sha.h, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (st != kOk) return Error::of(statusText("нет SHA-256", st));
  Hash hash;
  st = BCryptCreateHash(sha.h, &hash.h, nullptr, 0, nullptr, 0, 0);
  if (st != kOk) return Error::of(statusText("хеш не создан", st));
  std::vector<unsigned char> buf(kChunk);
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(f.h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
      return Error::of("не удалось прочитать " + path + " (код " + std::to_string(GetLastError()) +
                       ")");
    }
    // At the end of the file ReadFile succeeds with zero bytes, so a short read alone does not
    // stop the loop.
    if (n == 0) break;
    st = BCryptHashData(hash.h, buf.data(), n, 0);
    if (st != kOk) return Error::of(statusText("ошибка хеширования", st));
  }
  unsigned char digest[32];
  st = BCryptFinishHash(hash.h, digest, sizeof digest, 0);
  if (st != kOk) return Error::of(statusText("ошибка хеширования", st));

  // BCryptVerifySignature takes a non-const pointer, hence the copy.
  std::vector<unsigned char> raw(sig.begin(), sig.end());
  st = BCryptVerifySignature(k.h, nullptr, digest, sizeof digest, raw.data(),
                             static_cast<ULONG>(raw.size()), 0);
  if (st == kOk) return {};
  // Kept apart from other failures, so that a provider's error shows its code and is not reported
  // as a changed file.
  if (st == kInvalidSignature) return Error::of(mismatchText());
  return Error::of(statusText("подпись не проверена", st));
}

}  // namespace zentar::sigdetail
