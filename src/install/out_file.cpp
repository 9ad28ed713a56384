/*
 * Writes a file piece by piece and turns failures into messages with the path and a reason.
 * Streams do not say why they failed, so errno is cleared before an operation and read after it. A
 * file is opened by create or append, filled by write or copyFrom, and then closed; close's result
 * matters, because buffered bytes may fail to reach the disk only then.
 */
#include "install/out_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file.h"

namespace zentar::install {

namespace fs = std::filesystem;

namespace {

// The reason in the user's language; the system's own texts are English on Linux and depend on
// the locale on Windows.
std::string reason(int err, const std::string& path) {
  switch (err) {
    case EACCES:
    case EPERM:
      // Windows gives EACCES when a folder is opened as a file, so the path is looked at to tell
      // the two apart.
      return isDir(path) ? "это папка" : "доступ запрещён";
    case EISDIR:
      return "это папка";
    case ENOENT:
    case ENOTDIR:
      return "нет такой папки";
    case ENOSPC:
      return "нет места на диске";
    case EROFS:
      return "диск только для чтения";
    case ENAMETOOLONG:
      return "слишком длинное имя";
    case EINVAL:
      return "недопустимое имя";
    case EBUSY:
    case ETXTBSY:
      return "файл занят";
    default:
      return "ошибка " + std::to_string(err);
  }
}

}  // namespace

Result<OutFile> OutFile::create(const std::string& path) { return open(path, false); }

Result<OutFile> OutFile::append(const std::string& path) { return open(path, true); }

Result<OutFile> OutFile::open(const std::string& path, bool append) {
  OutFile out;
  out.path_ = path;
  errno = 0;
  out.f_.open(fsPath(path),
              std::ios::binary | std::ios::out | (append ? std::ios::app : std::ios::trunc));
  if (!out.f_.is_open()) {
    // Copied at once, before building the message can change errno.
    const int err = errno;
    return Error::of("не удалось создать " + path + ": " + reason(err, path));
  }
  return out;
}

Error OutFile::write(const char* data, std::size_t n) {
  errno = 0;
  if (!f_.write(data, static_cast<std::streamsize>(n)))
    return Error::of("не удалось записать " + path_ + ": " + reason(errno, path_));
  return {};
}

Error OutFile::copyFrom(const ChunkSource& source, std::vector<char>& buf,
                        const std::function<void(std::size_t)>& written) {
  for (;;) {
    auto n = source(buf.data(), buf.size());
    // Zero bytes means the end, so `buf` must not be empty: a request for 0 bytes would look like
    // a finished source.
    if (n && *n == 0) return {};
    Error e = n ? write(buf.data(), *n) : n.error();
    if (e.failed()) {
      // The first failure is the one to report; the file is only being let go.
      (void)close();
      return e;
    }
    if (written) written(*n);
  }
}

Error OutFile::close() {
  // Closing twice is no error, so a caller may still call this after copyFrom has failed and
  // closed the file.
  if (!f_.is_open()) return {};
  errno = 0;
  f_.flush();
  // The flush's outcome and errno are kept before f_.close(), which may change errno.
  const bool good = f_.good();
  const int err = errno;
  f_.close();
  if (!good || f_.fail())
    return Error::of("не удалось записать " + path_ + ": " + reason(err, path_));
  return {};
}

Error moveOver(const std::string& from, const std::string& to) { return replaceFile(from, to); }

}  // namespace zentar::install
