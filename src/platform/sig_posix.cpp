// OpenSSL check: the point wrapped into a SubjectPublicKeyInfo for d2i_PUBKEY, r || s turned
// into the DER ECDSA-Sig-Value OpenSSL verifies, and EVP_DigestVerify fed in chunks.
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sig.h"

namespace zentar::sigdetail {

namespace {

// DER of SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING (65 bytes) }, up to
// the point itself.
constexpr unsigned char kSpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                         0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

// One deleter for four types: the pointer's type picks the release call. unique_ptr skips it for
// null, which fclose could not take.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// r || s as DER, or nothing when OpenSSL refuses the numbers.
std::vector<unsigned char> derSig(std::string_view sig) {
  std::unique_ptr<ECDSA_SIG, Free> s(ECDSA_SIG_new());
  if (!s) return {};
  auto* bytes = reinterpret_cast<const unsigned char*>(sig.data());
  BIGNUM* r = BN_bin2bn(bytes, 32, nullptr);
  BIGNUM* ss = BN_bin2bn(bytes + 32, 32, nullptr);
  // ECDSA_SIG_set0 takes ownership of both numbers only when it succeeds. Until then they are
  // freed by hand, and BN_free accepts null when just one conversion failed.
  if (!r || !ss || ECDSA_SIG_set0(s.get(), r, ss) != 1) {
    BN_free(r);
    BN_free(ss);
    return {};
  }
  // The call with null only measures. DER integers are signed, so a number with its top bit set
  // gains a zero byte: two such 32-byte numbers take 2 + 2 * (2 + 33) = 72 bytes.
  int n = i2d_ECDSA_SIG(s.get(), nullptr);
  if (n <= 0) return {};
  std::vector<unsigned char> der(static_cast<std::size_t>(n));
  // The encoder moves this pointer past what it wrote, so it gets a copy.
  unsigned char* p = der.data();
  i2d_ECDSA_SIG(s.get(), &p);
  return der;
}

}  // namespace

Error verify(const std::string& path, std::string_view sig, std::string_view key) {
  std::vector<unsigned char> spki(std::begin(kSpkiPrefix), std::end(kSpkiPrefix));
  spki.insert(spki.end(), key.begin(), key.end());
  const unsigned char* p = spki.data();
  std::unique_ptr<EVP_PKEY, Free> pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
  // A point that does not lie on the curve fails to decode and ends here too.
  if (!pkey) return Error::of(badKeyText());

  std::unique_ptr<std::FILE, Free> f(std::fopen(path.c_str(), "rb"));
  if (!f) return Error::of("не удалось открыть " + path + ": " + std::strerror(errno));

  std::unique_ptr<EVP_MD_CTX, Free> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1) {
    return Error::of("проверка подписи: OpenSSL не готов");
  }
  std::vector<char> buf(kChunk);
  for (;;) {
    std::size_t n = std::fread(buf.data(), 1, buf.size(), f.get());
    if (n > 0 && EVP_DigestVerifyUpdate(ctx.get(), buf.data(), n) != 1) {
      return Error::of("проверка подписи: ошибка хеширования");
    }
    // A short read is the end of the file or an error; ferror below tells which. A file of 131072
    // bytes gives two full chunks, then an empty read that ends the loop.
    if (n < buf.size()) break;
  }
  if (std::ferror(f.get())) return Error::of("не удалось прочитать " + path);

  std::vector<unsigned char> der = derSig(sig);
  // Only 1 means valid. Zero, a negative error and an r || s that derSig could not encode all give
  // the mismatch text.
  if (der.empty() || EVP_DigestVerifyFinal(ctx.get(), der.data(), der.size()) != 1) {
    return Error::of(mismatchText());
  }
  return {};
}

}  // namespace zentar::sigdetail
