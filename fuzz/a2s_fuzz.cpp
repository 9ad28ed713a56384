// libFuzzer target for the A2S_INFO reply parser: any bytes as one datagram.
// Besides the sanitizers' findings it aborts when the parser breaks its own promises: counts
// outside one byte, a ping it did not measure, a failure without text, or an answer that changes
// when bytes the parser has no business reading are appended.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "monitor/a2s.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  auto info = zentar::parseInfo(reply);
  if (!info.ok()) {
    check(!info.error().text().empty(), "a failure without text");
    return 0;
  }
  check(info->players >= 0 && info->players <= 255, "players outside 0..255");
  check(info->max >= 0 && info->max <= 255, "slots outside 0..255");
  check(info->ping == 0, "a ping from a parse alone");
  // The parse stops at the slots byte: whatever follows cannot change what it read.
  std::string longer(reply);
  longer.append(
      "\0\xFF"
      "tail",
      6);
  auto again = zentar::parseInfo(longer);
  check(again.ok() && again->players == info->players && again->max == info->max,
        "a longer reply read differently");
  return 0;
}
