/*
 * Builds a ZIP archive in memory. makeZip() grows two buffers in one pass over the items: the
 * local headers with their data, and the central directory that points back at them. The directory
 * is then appended to the data, followed by the end record. Values given in an item replace header
 * fields only, never the bytes stored, which is how an archive comes to contradict itself.
 */
#include "support/zip_writer.h"

#include <zlib.h>

namespace zentar::testing {

namespace {

// Low byte first, as ZIP requires: 0x5A21 is written as 21 5A. Bits above 16 are dropped.
void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

std::string deflateRaw(const std::string& data) {
  z_stream z{};
  // Negative window bits make zlib leave out its own header and checksum, since ZIP holds the bare
  // deflate stream.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The buffer is sized for the worst case, so a single deflate() call with Z_FINISH can complete
  // the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string makeZip(const std::vector<ZipItem>& items) {
  std::string body, dir;
  for (const ZipItem& it : items) {
    // The deflate flag alone decides how the bytes are stored. Setting method to 8 without it
    // labels plain bytes as deflated.
    const std::string packed = it.deflate ? deflateRaw(it.data) : it.data;
    // The checksum covers the data before compression.
    const std::uint32_t crc = it.crc.value_or(static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(it.data.data()), static_cast<uInt>(it.data.size()))));
    const auto size = static_cast<std::uint32_t>(it.size.value_or(it.data.size()));
    const std::uint16_t method = it.method != 0xFFFF ? it.method : (it.deflate ? 8 : 0);
    const std::uint16_t flags = 0x0800;  // names are UTF-8
    // Taken before the header is appended, so it is where this item's header starts. After a first
    // item named "a" with 3 stored bytes, the second starts at 30 + 1 + 3 = 34.
    const auto offset = static_cast<std::uint32_t>(body.size());

    put32(body, 0x04034b50);
    put16(body, 20);
    put16(body, flags);
    put16(body, method);
    put16(body, 0);       // time
    // Years since 1980 start at bit 9, the month at bit 5, the day at bit 0: 45 * 512 + 32 + 1 =
    // 0x5A21.
    put16(body, 0x5A21);  // date: 2025-01-01
    put32(body, crc);
    // The compressed size stays true even when the other size is overridden, so a reader can still
    // step over the data.
    put32(body, static_cast<std::uint32_t>(packed.size()));
    put32(body, size);
    put16(body, static_cast<std::uint32_t>(it.name.size()));
    put16(body, 0);
    body += it.name;
    body += packed;

    put32(dir, 0x02014b50);
    put16(dir, it.madeBy);
    put16(dir, 20);
    put16(dir, flags);
    put16(dir, method);
    put16(dir, 0);
    put16(dir, 0x5A21);
    put32(dir, crc);
    put32(dir, static_cast<std::uint32_t>(packed.size()));
    put32(dir, size);
    put16(dir, static_cast<std::uint32_t>(it.name.size()));
    put16(dir, 0);  // extra
    put16(dir, 0);  // comment
    put16(dir, 0);  // disk
    put16(dir, 0);  // internal attributes
    put32(dir, it.externalAttrs);
    put32(dir, offset);
    dir += it.name;
  }
  std::string out = body + dir;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count is written twice: entries on this disk and entries in total, equal for a single-part
  // archive.
  put16(out, static_cast<std::uint32_t>(items.size()));
  put16(out, static_cast<std::uint32_t>(items.size()));
  put32(out, static_cast<std::uint32_t>(dir.size()));
  // The directory starts right after the data, so its offset is the data's length.
  put32(out, static_cast<std::uint32_t>(body.size()));
  put16(out, 0);
  return out;
}

}  // namespace zentar::testing
