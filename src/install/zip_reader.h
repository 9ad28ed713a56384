// Reading ZIP archives: the central directory, and each entry's data as a checked stream.
//
// What is read: the end of central directory record (found behind an archive comment too),
// ZIP64 (end record, locator and the extra fields of central and local headers), the methods
// stored (0) and deflate (8), entries with data descriptors (flag bit 3). The central directory
// is the authority: entries come in its order, and sizes and checksums come from it, never
// from a local header or a data descriptor.
//
// Everything in an archive is untrusted: every offset and length is checked against the file
// before it is used, nothing is allocated by a size the archive claims without a cap, and an
// entry's data is never taken further than its declared sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"

namespace zentar {

class RandomFile;

// One entry of the central directory.
struct ZipEntry {
  // The name exactly as stored: bytes as they are, with whatever slashes, backslashes, dots or
  // other bytes it holds. Names with flag bit 11 are UTF-8 by declaration; names without it are
  // taken as the same bytes too (no code-page guessing), which is right for the archives that
  // today's tools write. Nothing here makes a name safe to use as a path: that is the caller's
  // job.
  std::string name;
  bool utf8 = false;  // flag bit 11
  // The stored attributes mark a folder: the MS-DOS directory bit (0x10) for archives made on
  // MS-DOS, OS/2, Windows NTFS and VFAT hosts, or S_IFDIR in the high 16 bits of the external
  // attributes for archives made on Unix and macOS. Other hosts never set it.
  bool folderAttr = false;
  std::uint16_t madeBy = 0;  // "version made by": host in the high byte
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t externalAttrs = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;  // uncompressed
  std::uint64_t localOffset = 0;

  bool encrypted() const { return (flags & 0x0001) != 0; }
  bool hasDescriptor() const { return (flags & 0x0008) != 0; }
  // A folder entry: the stored name ends in a forward slash, or the attributes mark a folder.
  // A name ending in a backslash alone does not count.
  bool isFolder() const { return folderAttr || (!name.empty() && name.back() == '/'); }
  // A symbolic link: S_IFLNK in the Unix mode of an archive made on Unix or macOS.
  bool isUnixLink() const;
};

// The data of one entry, inflated a piece at a time. Each read checks that the data stays
// within its declared size; the end is reported only after the CRC-32 and the size have been
// checked, so a caller that sees the end has the entry exactly as it was stored.
class ZipStream {
 public:
  class Impl;
  explicit ZipStream(std::unique_ptr<Impl> impl);
  ZipStream(ZipStream&&) noexcept;
  ZipStream& operator=(ZipStream&&) noexcept;
  ~ZipStream();

  // Places up to n bytes of the entry's data into buf and returns how many. 0 means the data
  // ended and passed its checks (and a read of n = 0 returns 0 too). An error is final: every
  // later read returns it again. Errors: damaged compressed data, data that ends early or
  // outgrows its declared size ("размер данных не совпадает"), a checksum mismatch
  // ("контрольная сумма не совпадает"), or the archive file failing to read.
  Result<std::size_t> read(char* buf, std::size_t n);

  // The declared uncompressed size, for progress.
  std::uint64_t size() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// An open archive. It keeps its file open until it is destroyed; streams opened from it hold
// the file too, so they may outlive the archive object.
class ZipArchive {
 public:
  // Opens a file and reads its central directory. Errors: the file's own (cannot open or read),
  // "не найден конец центрального каталога" (not a ZIP, or cut short), "центральный каталог
  // повреждён", "центральный каталог слишком велик", "многотомные архивы не поддерживаются".
  static Result<ZipArchive> open(const std::string& path);
  // The same for an archive already in memory.
  static Result<ZipArchive> fromBytes(std::string bytes);
  // The same for any byte source.
  static Result<ZipArchive> fromFile(std::shared_ptr<RandomFile> file);

  // The entries in the order of the central directory.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Opens the data of entries()[index]. Checks the entry's local header against the central
  // directory and the data's place in the file. Errors, each after the entry's name and ": ":
  // "запись зашифрована", "метод сжатия N не поддерживается", "локальный заголовок повреждён",
  // "данные записи выходят за пределы архива".
  Result<ZipStream> openEntry(std::size_t index) const;

 private:
  ZipArchive() = default;
  std::shared_ptr<RandomFile> file_;
  std::vector<ZipEntry> entries_;
  std::uint64_t dataEnd_ = 0;  // where the central directory begins: no entry data lies beyond
};

}  // namespace zentar
