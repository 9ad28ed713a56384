#include "config/cfg_copy.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/file.h"

namespace zentar {

namespace {

constexpr const char* kTooLarge = "конфигурация слишком большая для копии";

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// "YYYY-MM-DD hh:mm", every digit where it belongs and every part in its range.
std::optional<LocalTime> parseStamp(std::string_view s) {
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd";
  if (s.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return std::nullopt;
  }
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  LocalTime t;
  t.year = num(0, 4);
  t.month = num(5, 2);
  t.day = num(8, 2);
  t.hour = num(11, 2);
  t.minute = num(14, 2);
  if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > daysIn(t.year, t.month) || t.hour > 23 || t.minute > 59)
    return std::nullopt;
  return t;
}

std::string stampText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return buf;
}

}  // namespace

std::string encodeCfgCopy(const Json& doc, const LocalTime& fetched) {
  // Bytes that are not UTF-8 cannot come from the parser; should one be there all the same, it
  // is written as U+FFFD rather than throwing.
  return R"({"fetched":")" + stampText(fetched) + R"(","config":)" +
         doc.dump(-1, ' ', false, Json::error_handler_t::replace) + "}";
}

std::optional<CfgCopy> decodeCfgCopy(std::string_view text) {
  if (text.size() > kMaxCfgCopyBytes) return std::nullopt;
  auto file = parseJson(text);
  if (!file || !file->is_object()) return std::nullopt;
  auto config = file->find("config");
  if (config == file->end() || !(config->is_object() || config->is_null())) return std::nullopt;
  auto fetched = file->find("fetched");
  if (fetched == file->end() || !fetched->is_string()) return std::nullopt;
  auto when = parseStamp(fetched->get_ref<const std::string&>());
  if (!when) return std::nullopt;
  return CfgCopy{std::move(*config), *when};
}

Error saveCfgCopy(const std::string& path, const Json& doc, const LocalTime& fetched) {
  const std::string text = encodeCfgCopy(doc, fetched);
  if (text.size() > kMaxCfgCopyBytes) {
    (void)removeFile(path);  // an older copy must not stand in for this document
    return Error::of(kTooLarge);
  }
  return writeFileAtomic(path, text);
}

std::optional<CfgCopy> loadCfgCopy(const std::string& path) {
  // A file far too large is refused from its size, before it is read into memory.
  std::error_code ec;
  const auto size = std::filesystem::file_size(fsPath(path), ec);
  if (ec || size > kMaxCfgCopyBytes) return std::nullopt;
  auto text = readFile(path);
  if (!text) return std::nullopt;
  return decodeCfgCopy(*text);
}

std::string cfgCopyStamp(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d %02d:%02d", t.day, t.month, t.hour, t.minute);
  return buf;
}

}  // namespace zentar
