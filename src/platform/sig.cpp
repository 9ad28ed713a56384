/*
 * Turns a public key from hex into raw bytes and screens key and signature before the platform's
 * own check opens the file. Parsing looks at length and digits only; the leading 04 is tested in
 * verifyFileSig, so a key that parsed can still be refused there. No state is kept between calls.
 */
#include "platform/sig.h"

namespace zentar {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

namespace sigdetail {
std::string badKeyText() {
  return "открытый ключ обновлений неверен: нужна точка кривой P-256 в виде 04||X||Y (130 "
         "шестнадцатеричных цифр)";
}
std::string mismatchText() { return "подпись не подходит: файл изменён или подписан чужим ключом"; }
}  // namespace sigdetail

Result<std::string> parseSigKeyHex(std::string_view hex) {
  while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t' || hex.front() == '\n' ||
                          hex.front() == '\r')) {
    hex.remove_prefix(1);
  }
  while (!hex.empty() &&
         (hex.back() == ' ' || hex.back() == '\t' || hex.back() == '\n' || hex.back() == '\r')) {
    hex.remove_suffix(1);
  }
  // A length fixed at 130 is also even, so hex[i + 1] below stays inside the text.
  if (hex.size() != 2 * kSigKeySize) return Error::of(sigdetail::badKeyText());
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return Error::of(sigdetail::badKeyText());
    // "4f" gives 4 * 16 + 15 = 79.
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

Error verifyFileSig(const std::string& path, std::string_view sig, std::string_view key) {
  // The size is tested first because front() on an empty key is undefined.
  if (key.size() != kSigKeySize || key.front() != '\x04') return Error::of(sigdetail::badKeyText());
  if (sig.size() != kSigSize) {
    return Error::of("подпись должна занимать " + std::to_string(kSigSize) + " байта, а занимает " +
                     std::to_string(sig.size()));
  }
  return sigdetail::verify(path, sig, key);
}

}  // namespace zentar
