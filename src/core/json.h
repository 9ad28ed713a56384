// The JSON value tree and the one type rule for reading it: a value of the wrong JSON type
// counts as absent. Readers of documents from the web service go through these accessors only.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zentar {

using Json = nlohmann::json;

// Nesting deeper than this is refused: no real document comes near it, and a value nested a
// hundred thousand levels deep would overflow the stack of any code that walks it recursively
// (copying, printing, comparing).
inline constexpr int kJsonMaxDepth = 512;

// Parses a JSON text. A leading byte-order mark is not JSON and fails like any other bad text,
// and so does a text nested deeper than kJsonMaxDepth. The error text is Russian and tells
// where the text went wrong.
Result<Json> parseJson(std::string_view text);
// The same for a tree that keeps the members of objects in the order of the text.
Result<nlohmann::ordered_json> parseOrderedJson(std::string_view text);

// Parses a JSON text whose top level must be an object, or the literal null (which yields a
// null value). Anything else is an error.
Result<Json> parseJsonObject(std::string_view text);

// Member `key` of `obj` when `obj` is an object and the member has the named type; else absent.
const Json* jsonObject(const Json* obj, std::string_view key);
const Json* jsonArray(const Json* obj, std::string_view key);
// A string member, or the empty text when absent or of another type.
std::string jsonText(const Json* obj, std::string_view key);
// True only for the literal true.
bool jsonBool(const Json* obj, std::string_view key);
// Usual printed form of a string, number or boolean value (for ids); empty for anything else.
std::string jsonScalarText(const Json* v);

}  // namespace zentar
