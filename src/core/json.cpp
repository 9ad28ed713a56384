/*
 * Parses JSON under a nesting limit and reads members by their type. Every parser here ends in
 * parseLimited, which drives the library with a depth-counting tree builder and turns its
 * exceptions into Error values. The readers take a null pointer as an absent value, so the result
 * of one lookup can be passed to the next without a check in between.
 */
#include "core/json.h"

#include "core/format.h"

namespace zentar {

namespace {

// The result points into obj's own tree, so it must not outlive that tree or a change to it.
const Json* member(const Json* obj, std::string_view key) {
  if (!obj || !obj->is_object()) return nullptr;
  auto it = obj->find(key);
  return it == obj->end() ? nullptr : &*it;
}

// The library's tree builder with a count of open arrays and objects: the parse stops at the
// first one past the limit. The builder itself keeps its own stack on the heap, so parsing
// never recurses per level.
template <class J>
class DepthLimitedSax : public nlohmann::detail::json_sax_dom_parser<J> {
  using Base = nlohmann::detail::json_sax_dom_parser<J>;

 public:
  // With exceptions allowed, a syntax error throws and carries its byte position, which leaves a
  // false result to mean excessive depth.
  explicit DepthLimitedSax(J& root) : Base(root, /*allow_exceptions=*/true) {}

  bool start_object(std::size_t n) {
    // Counted before the builder sees the level: 512 open levels pass, the 513th ends the parse.
    if (++depth_ > kJsonMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    return Base::start_object(n);
  }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t n) {
    if (++depth_ > kJsonMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    return Base::start_array(n);
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  bool tooDeep() const { return tooDeep_; }

 private:
  int depth_ = 0;
  bool tooDeep_ = false;
};

template <class J>
Result<J> parseLimited(std::string_view text) {
  // The library would skip a byte-order mark silently, so it is refused before parsing.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    return Error::of("неверный JSON: недопустимый символ в начале (метка порядка байтов)");
  }
  try {
    J root;
    DepthLimitedSax<J> sax(root);
    if (!J::sax_parse(text.begin(), text.end(), &sax) || sax.tooDeep()) {
      // A refused nesting is the only way the builder says no without throwing.
      return Error::of(format("неверный JSON: вложенность глубже %d уровней", kJsonMaxDepth));
    }
    return root;
  } catch (const nlohmann::json::parse_error& e) {
    // parse_error derives from exception, so it must be caught first. Both types are shared by all
    // the library's tree kinds, so these handlers serve ordered_json too.
    return Error::of(format("неверный JSON: ошибка разбора в позиции %d", e.byte));
  } catch (const nlohmann::json::exception&) {
    return Error::of("неверный JSON");
  }
}

}  // namespace

Result<Json> parseJson(std::string_view text) { return parseLimited<Json>(text); }

Result<nlohmann::ordered_json> parseOrderedJson(std::string_view text) {
  return parseLimited<nlohmann::ordered_json>(text);
}

Result<Json> parseJsonObject(std::string_view text) {
  auto doc = parseJson(text);
  if (!doc) return doc;
  if (!doc->is_object() && !doc->is_null()) {
    return Error::of("неверный JSON: ожидался объект");
  }
  return doc;
}

const Json* jsonObject(const Json* obj, std::string_view key) {
  const Json* m = member(obj, key);
  return m && m->is_object() ? m : nullptr;
}

const Json* jsonArray(const Json* obj, std::string_view key) {
  const Json* m = member(obj, key);
  return m && m->is_array() ? m : nullptr;
}

std::string jsonText(const Json* obj, std::string_view key) {
  const Json* m = member(obj, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

bool jsonBool(const Json* obj, std::string_view key) {
  const Json* m = member(obj, key);
  // The type test must precede get, which throws on a value of another type.
  return m && m->is_boolean() && m->get<bool>();
}

std::string jsonScalarText(const Json* v) {
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  // dump keeps the kind of number: 7 prints as "7", 7.0 as "7.0".
  if (v->is_number()) return v->dump();
  return {};
}

}  // namespace zentar
