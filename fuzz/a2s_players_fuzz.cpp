// libFuzzer target for the player list parser: any bytes as one datagram.
// Besides the sanitizers' findings it aborts when the parser breaks its own promises: more
// players than the reply states or its bytes can hold, a name that is not UTF-8 or is longer
// than the cap, a time that is negative or not finite, a failure without text, or players that
// change when bytes are appended after the reply.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "monitor/a2s_players.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

std::size_t chars(const std::string& s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += zentar::decodeRune(s, i).len) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  auto got = zentar::parsePlayers(reply);
  if (!got.ok()) {
    check(!got.error().text().empty(), "a failure without text");
    return 0;
  }
  check(size >= 6, "a list from a reply without a count");
  check(got->size() <= data[5], "more players than stated");
  check(got->size() * 10 <= size - 6, "more players than the bytes hold");
  for (const auto& p : *got) {
    check(zentar::validUtf8(p.name), "a name that is not UTF-8");
    check(chars(p.name) <= zentar::kPlayerNameMax + 1, "a name longer than the cap");
    check(std::isfinite(p.seconds) && p.seconds >= 0, "a time that is not a time");
  }
  std::string longer(reply);
  longer.append("\0\xFF\x07tail", 7);
  auto again = zentar::parsePlayers(longer);
  check(again.ok() && again->size() >= got->size(), "a longer reply read as less");
  for (std::size_t i = 0; i < got->size(); ++i) {
    check((*again)[i].name == (*got)[i].name && (*again)[i].score == (*got)[i].score,
          "a longer reply read differently");
  }
  return 0;
}
