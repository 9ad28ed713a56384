#include "install/out_file.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file.h"

namespace zentar::install {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text; std::filesystem takes them as such only through u8string (a plain
// string would go through the ANSI code page on Windows).
fs::path fsPath(const std::string& p) { return fs::path(std::u8string(p.begin(), p.end())); }

// The reason in the user's language; the system's own texts are English on Linux and depend on
// the locale on Windows.
std::string reason(int err, const std::string& path) {
  switch (err) {
    case EACCES:
    case EPERM:
      return isFolder(path) ? "это папка" : "доступ запрещён";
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

Result<OutFile> OutFile::create(const std::string& path) {
  OutFile out;
  out.path_ = path;
  errno = 0;
  out.f_.open(fsPath(path), std::ios::binary | std::ios::out | std::ios::trunc);
  if (!out.f_.is_open()) {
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

Error OutFile::close() {
  if (!f_.is_open()) return {};
  errno = 0;
  f_.flush();
  const bool good = f_.good();
  const int err = errno;
  f_.close();
  if (!good || f_.fail())
    return Error::of("не удалось записать " + path_ + ": " + reason(err, path_));
  return {};
}

Error moveOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(fsPath(from), fsPath(to), ec);
  if (ec)
    return Error::of("не удалось заменить " + to + ": " +
                     reason(ec.default_error_condition().value(), to));
  return {};
}

void makeDirs(const std::string& path) {
  if (path.empty() || isFolder(path)) return;
  const std::string parent = dirName(path);
  if (parent != path && parent != ".") makeDirs(parent);
  (void)makeDir(path);
}

bool isFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fsPath(path), ec);
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(fsPath(path), ec);
  if (ec) return path;
  const std::u8string s = abs.u8string();
  return std::string(s.begin(), s.end());
}

bool removePath(const std::string& path) {
  std::error_code ec;
  return fs::remove(fsPath(path), ec) && !ec;
}

}  // namespace zentar::install
