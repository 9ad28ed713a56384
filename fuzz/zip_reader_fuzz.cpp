// libFuzzer target for the ZIP reader: any bytes as an archive, every entry opened and read.
// Besides the sanitizers' findings it aborts when the reader breaks its own promises: more data
// than an entry declares, or an entry reported complete whose size or CRC-32 is not the
// declared one.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "install/zip_reader.h"

namespace {

// Enough to reach the checks of most entries without letting one highly compressed entry
// with a huge declared size turn every run into a long inflate.
constexpr std::uint64_t kMaxOutput = 4u << 20;
constexpr std::size_t kMaxEntries = 256;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

void readEntry(const zentar::ZipArchive& a, std::size_t i, std::size_t chunk) {
  auto s = a.openEntry(i);
  if (!s.ok()) {
    check(!s.error().text().empty(), "an error without text");
    return;
  }
  const zentar::ZipEntry& e = a.entries()[i];
  check(s->size() == e.size, "stream size differs from the entry's");
  std::string buf(chunk, '\0');
  std::uint64_t total = 0;
  uLong crc = crc32(0, nullptr, 0);
  while (total <= kMaxOutput) {
    auto n = s->read(buf.data(), buf.size());
    if (!n.ok()) {
      check(!n.error().text().empty(), "an error without text");
      auto again = s->read(buf.data(), buf.size());
      check(!again.ok() && again.error().text() == n.error().text(), "an error did not stay");
      return;
    }
    check(*n <= chunk, "read past the buffer");
    if (*n == 0) {
      check(total == e.size, "entry ended with a size other than declared");
      check(static_cast<std::uint32_t>(crc) == e.crc, "entry ended with a wrong CRC");
      return;
    }
    total += *n;
    check(total <= e.size, "more data than declared");
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(*n));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto a = zentar::ZipArchive::fromBytes(std::string(reinterpret_cast<const char*>(data), size));
  if (!a.ok()) {
    check(!a.error().text().empty(), "an error without text");
    return 0;
  }
  std::size_t n = a->entries().size();
  for (std::size_t i = 0; i < n && i < kMaxEntries; ++i) {
    // Odd and even piece sizes: pieces that split deflate blocks and end exactly at the data's end.
    readEntry(*a, i, i % 2 ? 7 : 4096);
    (void)a->entries()[i].isFolder();
  }
  return 0;
}
