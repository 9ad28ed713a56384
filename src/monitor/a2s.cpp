#include "monitor/a2s.h"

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

// Steps over `count` zero-terminated strings from `at`; returns the offset of the last string's
// zero byte, or npos when one of them runs to the end of the reply.
std::size_t skipStrings(std::string_view reply, std::size_t at, int count) {
  std::size_t zero = std::string_view::npos;
  for (int i = 0; i < count; ++i) {
    zero = reply.find('\0', at);
    if (zero == std::string_view::npos) return zero;
    at = zero + 1;
  }
  return zero;
}

Error shortPacket() { return Error::of("short packet"); }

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

Result<ServerInfo> parseInfo(std::string_view reply) {
  // Any datagram may arrive on the port; only an information reply is read as one.
  if (reply.size() < 5 || reply.substr(0, 4) != kSingleHeader) return shortPacket();
  if (byteAt(reply, 4) == kGoldSrcType) {
    // Header, type, then address, name, map, folder and game, then players and slots.
    std::size_t g = skipStrings(reply, 5, 5);
    if (g == std::string_view::npos || reply.size() < g + 3) return shortPacket();
    return ServerInfo{byteAt(reply, g + 1), byteAt(reply, g + 2), 0};
  }
  // Header, type, protocol, then name, map, folder and description, the application id, players
  // and slots; what follows (bots, server type, ..., extra data) is not read.
  if (byteAt(reply, 4) != kSourceType || reply.size() < 6) return shortPacket();
  std::size_t g = skipStrings(reply, 6, 4);
  if (g == std::string_view::npos || reply.size() < g + 5) return shortPacket();
  return ServerInfo{byteAt(reply, g + 3), byteAt(reply, g + 4), 0};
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
