#include "core/json.h"

#include "core/format.h"

namespace zentar {

namespace {

const Json* member(const Json* obj, std::string_view key) {
  if (!obj || !obj->is_object()) return nullptr;
  auto it = obj->find(key);
  return it == obj->end() ? nullptr : &*it;
}

}  // namespace

Result<Json> parseJson(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    return Error::of("неверный JSON: недопустимый символ в начале (метка порядка байтов)");
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    return Error::of(format("неверный JSON: ошибка разбора в позиции %d", e.byte));
  } catch (const Json::exception&) {
    return Error::of("неверный JSON");
  }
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
  return m && m->is_boolean() && m->get<bool>();
}

std::string jsonScalarText(const Json* v) {
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_boolean()) return v->get<bool>() ? "true" : "false";
  if (v->is_number()) return v->dump();
  return {};
}

}  // namespace zentar
