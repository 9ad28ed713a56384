#include "monitor/a2s.h"

#include "core/unicode.h"
#include "platform/udp.h"

namespace zentar {

namespace {

constexpr std::string_view kInfoRequest{
    "\xFF\xFF\xFF\xFF"
    "TSource Engine Query\0",
    25};
constexpr unsigned char kChallengeType = 0x41;  // 'A'
constexpr unsigned char kGoldSrcType = 0x6D;    // 'm'
constexpr unsigned char kSourceType = 0x49;     // 'I'
constexpr std::string_view kSingleHeader{"\xFF\xFF\xFF\xFF", 4};

std::uint8_t byteAt(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

Error shortPacket() { return Error::of("short packet"); }

// Windows-1251 from 0x80 to 0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

char32_t cp1251Rune(unsigned char b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return 0x0410 + (b - 0xC0);
  return kCp1251High[b - 0x80];
}

// The zero-terminated string at `at`: its bytes, and the offset after its zero byte; nothing
// when it runs to the end of the reply.
std::optional<std::pair<std::string_view, std::size_t>> stringAt(std::string_view reply,
                                                                 std::size_t at) {
  if (at > reply.size()) return std::nullopt;
  const std::size_t zero = reply.find('\0', at);
  if (zero == std::string_view::npos) return std::nullopt;
  return std::pair{reply.substr(at, zero - at), zero + 1};
}

// The old layout's optional mod block and the two bytes after it: the bots byte's offset, or
// nothing when the reply ends first. `at` is the offset of the "is a mod" byte.
std::optional<std::size_t> goldsrcBotsAt(std::string_view reply, std::size_t at) {
  if (at >= reply.size()) return std::nullopt;
  std::size_t p = at + 1;
  if (byteAt(reply, at) == 1) {
    // Mod information: link, download link, one zero byte, version and size (4 bytes each),
    // type, DLL flag.
    for (int i = 0; i < 2; ++i) {
      auto s = stringAt(reply, p);
      if (!s) return std::nullopt;
      p = s->second;
    }
    p += 1 + 4 + 4 + 1 + 1;
  }
  // Then the anti-cheat flag, then the bots.
  const std::size_t bots = p + 1;
  if (bots >= reply.size()) return std::nullopt;
  return bots;
}

}  // namespace

std::string a2sRequest(std::string_view challenge) {
  std::string req(kInfoRequest);
  req += challenge;
  return req;
}

Result<std::string> a2sQuery(const std::string& address, std::string_view request,
                             const A2sOptions& opts) {
  return udpExchange(address, request, opts.deadline, kA2sReplyMax);
}

std::optional<std::string_view> a2sChallenge(std::string_view reply) {
  if (reply.size() < 9 || byteAt(reply, 4) != kChallengeType) return std::nullopt;
  return reply.substr(5, 4);
}

std::string a2sText(std::string_view bytes, std::size_t maxChars) {
  std::string out;
  std::size_t chars = 0;
  const bool utf8 = validUtf8(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++chars) {
    if (chars == maxChars) {
      out += "…";
      break;
    }
    if (utf8) {
      const Rune r = decodeRune(bytes, i);
      out.append(bytes.substr(i, r.len));
      i += r.len;
    } else {
      appendRune(out, cp1251Rune(static_cast<unsigned char>(bytes[i])));
      ++i;
    }
  }
  return out;
}

Result<ServerInfo> parseInfo(std::string_view reply) {
  // Any datagram may arrive on the port; only an information reply is read as one.
  if (reply.size() < 5 || reply.substr(0, 4) != kSingleHeader) return shortPacket();
  ServerInfo info;
  // The strings from `at` on, in order; false when one of them runs to the end of the reply.
  // Returns the offset of the last one's zero byte in `g`.
  std::size_t g = 0;
  auto walk = [&](std::size_t at, std::initializer_list<std::string*> fields) {
    for (std::string* field : fields) {
      auto s = stringAt(reply, at);
      if (!s) return false;
      if (field) *field = a2sText(s->first);
      at = s->second;
    }
    g = at - 1;
    return true;
  };
  if (byteAt(reply, 4) == kGoldSrcType) {
    // Header, type, then address, name, map, folder and game, then players and slots, protocol,
    // server type, environment, visibility, the mod block, anti-cheat and bots.
    if (!walk(5, {nullptr, &info.name, &info.map, &info.folder, nullptr}) ||
        reply.size() < g + 3)
      return shortPacket();
    info.players = byteAt(reply, g + 1);
    info.max = byteAt(reply, g + 2);
    if (reply.size() > g + 6) info.password = byteAt(reply, g + 6) != 0;
    if (auto bots = goldsrcBotsAt(reply, g + 7)) info.bots = byteAt(reply, *bots);
    return info;
  }
  // Header, type, protocol, then name, map, folder and description, the application id, players
  // and slots, bots, server type, environment and visibility; what follows (anti-cheat, version,
  // extra data) is not read.
  if (byteAt(reply, 4) != kSourceType || reply.size() < 6) return shortPacket();
  if (!walk(6, {&info.name, &info.map, &info.folder, nullptr}) || reply.size() < g + 5)
    return shortPacket();
  info.players = byteAt(reply, g + 3);
  info.max = byteAt(reply, g + 4);
  if (reply.size() > g + 5) info.bots = byteAt(reply, g + 5);
  if (reply.size() > g + 8) info.password = byteAt(reply, g + 8) != 0;
  return info;
}

Result<ServerInfo> a2sInfo(const std::string& address, const A2sOptions& opts) {
  auto now = [&] { return opts.now ? opts.now() : std::chrono::steady_clock::now(); };
  const auto t0 = now();
  auto reply = a2sQuery(address, a2sRequest(), opts);
  if (!reply) return reply.error();
  if (auto challenge = a2sChallenge(*reply)) {
    // Answered once: a second challenge is walked like any reply and comes out short.
    reply = a2sQuery(address, a2sRequest(*challenge), opts);
    if (!reply) return reply.error();
  }
  const std::int64_t ping =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now() - t0).count() / 1'000'000;
  auto info = parseInfo(*reply);
  if (!info) return info.error();
  info->ping = ping;
  return info;
}

}  // namespace zentar
