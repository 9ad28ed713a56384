#include "install/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/unicode.h"
#include "platform/rfile.h"

namespace zentar {

namespace {

// Record signatures and fixed sizes (APPNOTE 4.3).
constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kLocator64Sig = 0x07064b50;
constexpr std::size_t kLocalLen = 30;
constexpr std::size_t kCentralLen = 46;
constexpr std::size_t kEndLen = 22;
constexpr std::size_t kEnd64Len = 56;
constexpr std::size_t kLocator64Len = 20;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// The central directory is read into memory whole. A pack of tens of thousands of files needs
// a few megabytes; the cap keeps a hostile archive from asking for gigabytes.
constexpr std::uint64_t kMaxCentralDir = 64u << 20;
// Compressed input is read in pieces of this size.
constexpr std::size_t kInputChunk = 64u << 10;

std::uint16_t u16(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
std::uint32_t u32(const char* p) {
  return static_cast<std::uint32_t>(u16(p)) | static_cast<std::uint32_t>(u16(p + 2)) << 16;
}
std::uint64_t u64(const char* p) {
  return static_cast<std::uint64_t>(u32(p)) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
}

// Whether [off, off + len) lies within [0, limit), without overflow.
bool fits(std::uint64_t off, std::uint64_t len, std::uint64_t limit) {
  return off <= limit && len <= limit - off;
}

const char kEndMissing[] = "не найден конец центрального каталога";
const char kDirDamaged[] = "центральный каталог повреждён";
const char kCutShort[] = "архив обрывается";

// Reads exactly n bytes; the caller has already checked that they lie inside the file, so a
// short read means the file changed under us.
Error readExact(RandomFile& file, std::uint64_t off, char* buf, std::size_t n) {
  auto got = file.readAt(off, buf, n);
  if (!got.ok()) return got.error();
  if (*got != n) return Error::of(kCutShort);
  return {};
}

// An entry's name as messages show it: valid UTF-8, control characters replaced, long names
// cut, since the name comes from the archive and is not trusted.
std::string shownName(std::string_view name) {
  constexpr std::size_t kMaxRunes = 120;
  std::string out;
  std::size_t runes = 0;
  for (std::size_t pos = 0; pos < name.size(); ++runes) {
    if (runes == kMaxRunes) {
      out += "…";
      break;
    }
    Rune r = decodeRune(name, pos);
    pos += r.len;
    appendRune(out, r.cp < 0x20 || (r.cp >= 0x7F && r.cp < 0xA0) ? U'?' : r.cp);
  }
  return out;
}

Error entryError(const ZipEntry& e, const std::string& what) {
  return Error::of(shownName(e.name) + ": " + what);
}

// Hosts of "version made by" whose external attributes carry MS-DOS bits, and those that carry a
// Unix mode in the high 16 bits.
bool isDosHost(unsigned host) { return host == 0 || host == 6 || host == 10 || host == 14; }
bool isUnixHost(unsigned host) { return host == 3 || host == 19; }

// The file type bits (S_IFMT) of the Unix mode in the high 16 bits of the external attributes;
// 0 for archives from other hosts.
constexpr std::uint32_t kUnixDir = 0040000, kUnixLink = 0120000;
std::uint32_t unixFileType(std::uint16_t madeBy, std::uint32_t attrs) {
  return isUnixHost(madeBy >> 8) ? (attrs >> 16) & 0170000 : 0;
}

bool folderAttrOf(std::uint16_t madeBy, std::uint32_t attrs) {
  if (isDosHost(madeBy >> 8)) return (attrs & 0x10) != 0;
  return unixFileType(madeBy, attrs) == kUnixDir;
}

// Fills the fields that a header stores as 0xFFFFFFFF from the ZIP64 extra field, which holds
// them in this order, each only if its header field is 0xFFFFFFFF. A field that is needed but
// missing leaves `ok` false. Extra fields that do not parse are ignored: some tools pad them.
bool applyZip64(std::string_view extra, std::uint64_t* size, std::uint64_t* compressed,
                std::uint64_t* offset) {
  std::uint64_t* wanted[] = {size, compressed, offset};
  bool need = false;
  for (auto* w : wanted) need |= (w && *w == 0xFFFFFFFF);
  if (!need) return true;
  while (extra.size() >= 4) {
    std::uint16_t id = u16(extra.data());
    std::size_t len = u16(extra.data() + 2);
    if (len > extra.size() - 4) break;
    std::string_view body = extra.substr(4, len);
    extra.remove_prefix(4 + len);
    if (id != kZip64ExtraId) continue;
    for (auto* w : wanted) {
      if (!w || *w != 0xFFFFFFFF) continue;
      if (body.size() < 8) return false;
      *w = u64(body.data());
      body.remove_prefix(8);
    }
    return true;
  }
  return false;
}

// A byte source over a string, for archives already in memory (tests, the fuzzer).
class BytesFile final : public RandomFile {
 public:
  explicit BytesFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<std::size_t> readAt(std::uint64_t offset, char* buf, std::size_t n) override {
    if (offset >= bytes_.size()) return std::size_t{0};
    std::size_t k = std::min<std::uint64_t>(n, bytes_.size() - offset);
    std::memcpy(buf, bytes_.data() + offset, k);
    return k;
  }

 private:
  std::string bytes_;
};

// Where the central directory is, from the end records.
struct DirPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
  std::uint64_t end = 0;  // the first end record: the directory lies before it
  bool zip64 = false;
};

Result<DirPlace> findDirectory(RandomFile& file) {
  const std::uint64_t fileSize = file.size();
  if (fileSize < kEndLen) return Error::of(kEndMissing);
  // The end record is the last thing in the file, followed only by its comment (at most 64 KiB).
  auto tailLen = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndLen + kMaxComment));
  std::uint64_t tailAt = fileSize - tailLen;
  std::string tail(tailLen, '\0');
  if (Error e = readExact(file, tailAt, tail.data(), tailLen); e.failed()) return e;
  // The last signature whose comment fits in the file: a comment may itself hold the bytes of a
  // signature, but then the record found there cannot claim a comment running past the end.
  std::size_t at = tailLen - kEndLen + 1;
  for (;;) {
    if (at == 0) return Error::of(kEndMissing);
    --at;
    const char* p = tail.data() + at;
    if (u32(p) == kEndSig && at + kEndLen + u16(p + 20) <= tailLen) break;
  }
  const char* end = tail.data() + at;
  DirPlace d;
  d.end = tailAt + at;
  std::uint16_t disk = u16(end + 4), dirDisk = u16(end + 6);
  std::uint16_t onDisk = u16(end + 8);
  d.count = u16(end + 10);
  d.size = u32(end + 12);
  d.offset = u32(end + 16);

  // A ZIP64 locator sits right before the end record when the archive has ZIP64 end records.
  if (d.end >= kLocator64Len) {
    char loc[kLocator64Len];
    if (Error e = readExact(file, d.end - kLocator64Len, loc, sizeof loc); e.failed()) return e;
    if (u32(loc) == kLocator64Sig) {
      if (u32(loc + 16) > 1) return Error::of("многотомные архивы не поддерживаются");
      std::uint64_t at64 = u64(loc + 8);
      if (!fits(at64, kEnd64Len, d.end - kLocator64Len)) return Error::of(kDirDamaged);
      char rec[kEnd64Len];
      if (Error e = readExact(file, at64, rec, sizeof rec); e.failed()) return e;
      if (u32(rec) != kEnd64Sig) return Error::of(kDirDamaged);
      if (u32(rec + 16) != u32(rec + 20) || u64(rec + 24) != u64(rec + 32)) {
        return Error::of("многотомные архивы не поддерживаются");
      }
      d.count = u64(rec + 32);
      d.size = u64(rec + 40);
      d.offset = u64(rec + 48);
      d.end = at64;
      d.zip64 = true;
    }
  }
  if (!d.zip64 && (disk != dirDisk || onDisk != d.count)) {
    return Error::of("многотомные архивы не поддерживаются");
  }
  if (!fits(d.offset, d.size, d.end)) return Error::of(kDirDamaged);
  if (d.size > kMaxCentralDir) return Error::of("центральный каталог слишком велик");
  return d;
}

// Parses one central header at dir[pos]; advances pos past it.
Result<ZipEntry> parseCentral(std::string_view dir, std::size_t& pos) {
  if (dir.size() - pos < kCentralLen) return Error::of(kDirDamaged);
  const char* h = dir.data() + pos;
  std::size_t nameLen = u16(h + 28), extraLen = u16(h + 30), commentLen = u16(h + 32);
  if (dir.size() - pos - kCentralLen < nameLen + extraLen + commentLen) {
    return Error::of(kDirDamaged);
  }
  ZipEntry e;
  e.madeBy = u16(h + 4);
  e.flags = u16(h + 8);
  e.method = u16(h + 10);
  e.crc = u32(h + 16);
  e.compressedSize = u32(h + 20);
  e.size = u32(h + 24);
  e.externalAttrs = u32(h + 38);
  e.localOffset = u32(h + 42);
  e.name.assign(h + kCentralLen, nameLen);
  e.utf8 = (e.flags & 0x0800) != 0;
  e.folderAttr = folderAttrOf(e.madeBy, e.externalAttrs);
  std::string_view extra(h + kCentralLen + nameLen, extraLen);
  if (!applyZip64(extra, &e.size, &e.compressedSize, &e.localOffset)) {
    return Error::of(kDirDamaged);
  }
  pos += kCentralLen + nameLen + extraLen + commentLen;
  return e;
}

}  // namespace

bool ZipEntry::isUnixLink() const { return unixFileType(madeBy, externalAttrs) == kUnixLink; }

// ---------------------------------------------------------------------------------------------
// Entry data

class ZipStream::Impl {
 public:
  Impl(std::shared_ptr<RandomFile> file, const ZipEntry& e, std::uint64_t dataAt)
      : file_(std::move(file)),
        name_(shownName(e.name)),
        at_(dataAt),
        left_(e.compressedSize),
        size_(e.size),
        wantCrc_(e.crc),
        deflate_(e.method == 8) {}

  ~Impl() {
    if (zInit_) inflateEnd(&z_);
  }

  Error init() {
    if (!deflate_) return {};
    // Raw deflate: ZIP entries carry no zlib header or trailer.
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return fail("недостаточно памяти для распаковки");
    zInit_ = true;
    in_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left_, kInputChunk)));
    return {};
  }

  std::uint64_t size() const { return size_; }

  Result<std::size_t> read(char* buf, std::size_t n) {
    if (failed_.failed()) return failed_;
    if (done_ || n == 0) return std::size_t{0};
    return deflate_ ? readDeflate(buf, n) : readStored(buf, n);
  }

 private:
  Error fail(const std::string& what) {
    failed_ = Error::of(name_ + ": " + what);
    release();
    return failed_;
  }
  Error fail(Error e) {
    failed_ = std::move(e);
    release();
    return failed_;
  }
  void release() {
    if (zInit_) inflateEnd(&z_);
    zInit_ = false;
    in_.clear();
    in_.shrink_to_fit();
  }

  void addCrc(const char* p, std::size_t n) {
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(p), n));
  }

  // The data has ended: it must be exactly as declared.
  Result<std::size_t> finish() {
    if (produced_ != size_) return fail("размер данных не совпадает");
    if (crc_ != wantCrc_) return fail("контрольная сумма не совпадает");
    done_ = true;
    release();
    return std::size_t{0};
  }

  Result<std::size_t> readStored(char* buf, std::size_t n) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, left_));
    if (k == 0) return finish();
    if (Error e = readExact(*file_, at_, buf, k); e.failed()) return fail(std::move(e));
    at_ += k;
    left_ -= k;
    produced_ += k;
    addCrc(buf, k);
    return k;
  }

  Result<std::size_t> readDeflate(char* buf, std::size_t n) {
    if (ended_) return finish();
    // Room for at most one byte beyond the declared size: enough to see that the data
    // outgrows it, and never more than that reaches the caller's buffer.
    std::uint64_t room = size_ - produced_;
    std::size_t cap = room >= n ? n : static_cast<std::size_t>(room) + 1;
    cap = std::min<std::size_t>(cap, 1u << 30);
    for (;;) {
      if (z_.avail_in == 0 && left_ > 0) {
        std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(left_, in_.size()));
        if (Error e = readExact(*file_, at_, in_.data(), k); e.failed()) return fail(std::move(e));
        at_ += k;
        left_ -= k;
        z_.next_in = reinterpret_cast<Bytef*>(in_.data());
        z_.avail_in = static_cast<uInt>(k);
      }
      z_.next_out = reinterpret_cast<Bytef*>(buf);
      z_.avail_out = static_cast<uInt>(cap);
      int rc = inflate(&z_, Z_NO_FLUSH);
      std::size_t got = cap - z_.avail_out;
      produced_ += got;
      if (produced_ > size_) return fail("размер данных не совпадает");
      addCrc(buf, got);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        return got > 0 ? Result<std::size_t>(got) : finish();
      }
      if (rc == Z_MEM_ERROR) return fail("недостаточно памяти для распаковки");
      if (rc != Z_OK && rc != Z_BUF_ERROR) return fail("сжатые данные повреждены");
      if (got > 0) return got;
      if (z_.avail_in == 0 && left_ == 0) return fail("сжатые данные обрываются");
    }
  }

  std::shared_ptr<RandomFile> file_;
  std::string name_;
  std::uint64_t at_;    // next compressed byte in the file
  std::uint64_t left_;  // compressed bytes not yet read
  std::uint64_t size_;
  std::uint64_t produced_ = 0;
  std::uint32_t wantCrc_;
  std::uint32_t crc_ = 0;
  bool deflate_;
  bool zInit_ = false;
  bool ended_ = false;  // the deflate stream has ended; the checks come with the next read
  bool done_ = false;
  Error failed_;
  z_stream z_{};
  std::vector<char> in_;
};

ZipStream::ZipStream(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipStream::ZipStream(ZipStream&&) noexcept = default;
ZipStream& ZipStream::operator=(ZipStream&&) noexcept = default;
ZipStream::~ZipStream() = default;

Result<std::size_t> ZipStream::read(char* buf, std::size_t n) { return impl_->read(buf, n); }
std::uint64_t ZipStream::size() const { return impl_->size(); }

// ---------------------------------------------------------------------------------------------
// Archive

Result<ZipArchive> ZipArchive::open(const std::string& path) {
  auto file = RandomFile::open(path);
  if (!file.ok()) return file.error();
  return fromFile(std::move(*file));
}

Result<ZipArchive> ZipArchive::fromBytes(std::string bytes) {
  return fromFile(std::make_shared<BytesFile>(std::move(bytes)));
}

Result<ZipArchive> ZipArchive::fromFile(std::shared_ptr<RandomFile> file) {
  auto place = findDirectory(*file);
  if (!place.ok()) return place.error();
  const DirPlace& d = *place;
  std::string dir(static_cast<std::size_t>(d.size), '\0');
  if (Error e = readExact(*file, d.offset, dir.data(), dir.size()); e.failed()) return e;

  ZipArchive a;
  // Each header takes at least kCentralLen bytes, so the directory's size bounds the count.
  a.entries_.reserve(
      static_cast<std::size_t>(std::min<std::uint64_t>(d.count, d.size / kCentralLen)));
  std::size_t pos = 0;
  while (dir.size() - pos >= 4 && u32(dir.data() + pos) == kCentralSig) {
    auto e = parseCentral(dir, pos);
    if (!e.ok()) return e.error();
    a.entries_.push_back(std::move(*e));
  }
  // Without ZIP64 the count is 16 bits; some tools write more entries than that without it and
  // let the count wrap.
  std::uint64_t n = a.entries_.size();
  if (n != d.count && (d.zip64 || n % 0x10000 != d.count)) return Error::of(kDirDamaged);
  a.file_ = std::move(file);
  a.dataEnd_ = d.offset;
  return a;
}

Result<ZipStream> ZipArchive::openEntry(std::size_t index) const {
  if (index >= entries_.size()) return Error::of("нет записи " + std::to_string(index));
  const ZipEntry& e = entries_[index];
  if (e.encrypted()) return entryError(e, "запись зашифрована");
  if (e.method != 0 && e.method != 8) {
    return entryError(e, "метод сжатия " + std::to_string(e.method) + " не поддерживается");
  }

  const char* kLocalDamaged = "локальный заголовок повреждён";
  if (!fits(e.localOffset, kLocalLen, dataEnd_)) return entryError(e, kLocalDamaged);
  char h[kLocalLen];
  if (Error err = readExact(*file_, e.localOffset, h, sizeof h); err.failed()) return err;
  std::size_t nameLen = u16(h + 26), extraLen = u16(h + 28);
  std::uint64_t dataAt = e.localOffset + kLocalLen + nameLen + extraLen;
  if (u32(h) != kLocalSig || u16(h + 8) != e.method || nameLen != e.name.size() ||
      !fits(e.localOffset + kLocalLen, nameLen + extraLen, dataEnd_)) {
    return entryError(e, kLocalDamaged);
  }
  std::string vars(nameLen + extraLen, '\0');
  if (Error err = readExact(*file_, e.localOffset + kLocalLen, vars.data(), vars.size());
      err.failed()) {
    return err;
  }
  if (std::string_view(vars).substr(0, nameLen) != e.name) return entryError(e, kLocalDamaged);
  // Without a data descriptor the local header repeats the checksum and sizes; with one it
  // holds zeros or guesses, and the central directory alone counts.
  if (!e.hasDescriptor()) {
    std::uint64_t compressed = u32(h + 18), size = u32(h + 22);
    bool zip64ok = applyZip64(std::string_view(vars).substr(nameLen), &size, &compressed, nullptr);
    if (!zip64ok || u32(h + 14) != e.crc || compressed != e.compressedSize || size != e.size) {
      return entryError(e, "локальный заголовок не совпадает с центральным каталогом");
    }
  }
  if (!fits(dataAt, e.compressedSize, dataEnd_)) {
    return entryError(e, "данные записи выходят за пределы архива");
  }
  if (e.method == 0 && e.compressedSize != e.size) {
    return entryError(e, "размер данных не совпадает");
  }

  auto impl = std::make_unique<ZipStream::Impl>(file_, e, dataAt);
  if (Error err = impl->init(); err.failed()) return err;
  return ZipStream(std::move(impl));
}

}  // namespace zentar
