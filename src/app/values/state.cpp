/*
 * Keeps the program's settings in one global object and moves them to and from a JSON file.
 * Encoding writes the text by hand in a fixed key order; decoding overlays only the values it
 * recognises, so whatever it skips keeps its previous value. Loading, saving, changing and copying
 * take the same mutex, and each write to disk happens while it is held.
 */
#include "app/values/state.h"

#include <nlohmann/json.hpp>

#include "app/values/paths.h"
#include "core/json_text.h"
#include "core/unicode.h"
#include "platform/file.h"

namespace zentar {

State state;

namespace {

std::mutex stateMu;

// An absent list is written as null and an empty one as [], so the two are still distinct when
// setList reads them back.
void appendList(std::string& out, const std::optional<std::vector<std::string>>& list) {
  if (!list) {
    out += "null";
  } else if (list->empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t i = 0; i < list->size(); ++i) {
      out += "  ";
      appendJsonString(out, (*list)[i]);
      out += i + 1 < list->size() ? ",\n" : "\n";
    }
    out += " ]";
  }
}

// Invalid UTF-8 inside a hand-edited file reads as U+FFFD instead of spoiling the whole file.
std::string sanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Rune r = decodeRune(s, i);
    if (r.valid) {
      out.append(s.substr(i, r.len));
    } else {
      appendRune(out, 0xFFFD);
    }
    // The loop advances only by this length, so decodeRune has to report at least 1 for invalid
    // bytes too.
    i += r.len;
  }
  return out;
}

enum class Field { CsPath, Nick, Params, ClientVersion, Installed, Friends, None };

constexpr std::pair<std::string_view, Field> kKeys[] = {
    {"csPath", Field::CsPath},       {"nick", Field::Nick},
    {"params", Field::Params},       {"clientVersion", Field::ClientVersion},
    {"installed", Field::Installed}, {"friends", Field::Friends},
};

// An exact match wins; only then is case ignored, so a hand-typed "NICK" still reaches
// Field::Nick.
Field fieldFor(const std::string& key) {
  for (auto& [name, f] : kKeys) {
    if (key == name) return f;
  }
  std::string lower = toLowerUtf8(key);
  for (auto& [name, f] : kKeys) {
    if (lower == toLowerUtf8(name)) return f;
  }
  return Field::None;
}

void setText(std::string& field, const nlohmann::ordered_json& v) {
  if (v.is_string()) field = v.get<std::string>();
}

void setList(std::optional<std::vector<std::string>>& field, const nlohmann::ordered_json& v) {
  if (v.is_null()) {
    field.reset();
  } else if (v.is_array()) {
    std::vector<std::string> list;
    list.reserve(v.size());
    // A non-string element becomes an empty string rather than being dropped, so positions hold:
    // ["a", 5] gives "a" and "".
    for (const auto& e : v) list.push_back(e.is_string() ? e.get<std::string>() : std::string());
    field = std::move(list);
  }
}

}  // namespace

std::string encodeState(const State& s) {
  std::string out = "{\n \"csPath\": ";
  appendJsonString(out, s.CsPath);
  out += ",\n \"nick\": ";
  appendJsonString(out, s.Nick);
  out += ",\n \"params\": ";
  appendJsonString(out, s.Params);
  out += ",\n \"clientVersion\": ";
  appendJsonString(out, s.ClientVersion);
  out += ",\n \"installed\": ";
  appendList(out, s.Installed);
  out += ",\n \"friends\": ";
  appendList(out, s.Friends);
  out += "\n}";
  return out;
}

void decodeState(std::string_view text, State& s) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return;  // a byte-order mark is not JSON
  // With exceptions off, malformed text yields a discarded value, which the object test below
  // rejects before s is touched.
  auto doc = nlohmann::ordered_json::parse(sanitizeUtf8(text), nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return;
  // Members come in document order, so if both "nick" and "NICK" hold strings, the later one
  // stays.
  for (const auto& [key, v] : doc.items()) {
    switch (fieldFor(key)) {
      case Field::CsPath:
        setText(s.CsPath, v);
        break;
      case Field::Nick:
        setText(s.Nick, v);
        break;
      case Field::Params:
        setText(s.Params, v);
        break;
      case Field::ClientVersion:
        setText(s.ClientVersion, v);
        break;
      case Field::Installed:
        setList(s.Installed, v);
        break;
      case Field::Friends:
        setList(s.Friends, v);
        break;
      case Field::None:
        break;
    }
  }
}

void loadState() {
  auto text = readFile(statePath);
  std::lock_guard lock(stateMu);
  if (text) decodeState(*text, state);
}

// The write stays under the lock, so an older copy can never land after a newer one.
Error saveState() {
  std::lock_guard lock(stateMu);
  return writeFileAtomic(statePath, encodeState(state));
}

// The callback runs with the mutex held, and std::mutex is not recursive: it must not call
// loadState, saveState, changeState or stateCopy. A returned error concerns the file only; the
// change remains in memory.
Error changeState(const std::function<void(State&)>& change) {
  std::lock_guard lock(stateMu);
  change(state);
  return writeFileAtomic(statePath, encodeState(state));
}

State stateCopy() {
  std::lock_guard lock(stateMu);
  return state;
}

}  // namespace zentar
