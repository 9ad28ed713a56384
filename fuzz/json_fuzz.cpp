// libFuzzer target for the JSON reader: any bytes as a document from the web service.
// Besides the sanitizers' findings it aborts when the reader breaks its own promises: a failure
// without text, an object reading that disagrees with the plain one, a value that does not
// survive being written and read again, or a typed accessor that hands out the wrong type.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/json.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

// Every member through every accessor, as the document readers use them; nested objects and
// arrays down to a few levels (the inputs are short, deeper levels add nothing new).
void walk(const zentar::Json& v, int depth) {
  if (depth > 8) return;
  if (v.is_object()) {
    for (const auto& [key, m] : v.items()) {
      const zentar::Json* o = zentar::jsonObject(&v, key);
      check(!o || (o->is_object() && o == &m), "jsonObject handed out a non-object");
      const zentar::Json* a = zentar::jsonArray(&v, key);
      check(!a || (a->is_array() && a == &m), "jsonArray handed out a non-array");
      const std::string t = zentar::jsonText(&v, key);
      check(m.is_string() ? t == m.get<std::string>() : t.empty(), "jsonText of a non-string");
      check(zentar::jsonBool(&v, key) == (m.is_boolean() && m.get<bool>()), "jsonBool disagrees");
      const std::string s = zentar::jsonScalarText(&m);
      check(!m.is_structured() && !m.is_null() ? !s.empty() || m.is_string() : s.empty(),
            "jsonScalarText of a structured value");
      walk(m, depth + 1);
    }
  } else if (v.is_array()) {
    for (const auto& m : v) {
      check(!zentar::jsonObject(&v, "x"), "an array read as an object");
      walk(m, depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = zentar::parseJson(text);
  auto obj = zentar::parseJsonObject(text);
  if (!doc.ok()) {
    check(!doc.error().text().empty(), "a failure without text");
    check(!obj.ok() && obj.error().text() == doc.error().text(), "object reading disagrees");
    return 0;
  }
  const bool objectLike = doc->is_object() || doc->is_null();
  check(obj.ok() == objectLike, "object reading accepts a non-object or refuses an object");
  if (!obj.ok()) check(!obj.error().text().empty(), "a failure without text");
  walk(*doc, 0);
  // Written and read again, the value stays the same.
  const std::string written = doc->dump();
  auto back = zentar::parseJson(written);
  check(back.ok(), "the written form does not read");
  check(*back == *doc, "the written form reads as another value");
  return 0;
}
