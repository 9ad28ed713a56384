#include "values/state.h"

#include "core/json.h"
#include "core/json_text.h"
#include "core/unicode.h"
#include "platform/file.h"
#include "values/paths.h"
#include "values/trace.h"

namespace zentar {

State state;

namespace {

std::mutex stateMu;

// The text of a profile file that could not be read, kept until the first save puts it aside as
// "launcher_state.json.bad"; empty once that is done (or when there was nothing to keep).
std::string unreadText;
bool unreadPending = false;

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
    i += r.len;
  }
  return out;
}

int hexValue(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// An escaped surrogate without its partner ("\ud800") is not valid JSON for the parser and
// would make the whole file unreadable; like raw invalid bytes, it reads as U+FFFD instead.
std::string replaceLoneSurrogates(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool inString = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (!inString) {
      if (c == '"') inString = true;
      out += c;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      continue;
    }
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    const int v = s[i + 1] == 'u' ? hexValue(s, i + 2) : -1;
    if (v < 0xD800 || v > 0xDFFF) {  // any other escape is copied whole, so "\\" stays a pair
      out.append(s.substr(i, 2));
      ++i;
      continue;
    }
    const bool high = v <= 0xDBFF;
    const int next =
        high && i + 7 < s.size() && s[i + 6] == '\\' && s[i + 7] == 'u' ? hexValue(s, i + 8) : -1;
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(s.substr(i, 12));
      i += 11;
    } else {
      out += "\\ufffd";
      i += 5;
    }
  }
  return out;
}

enum class Field { CsPath, Nick, Params, ClientVersion, Installed, Friends, None };

constexpr std::pair<std::string_view, Field> kKeys[] = {
    {"csPath", Field::CsPath},       {"nick", Field::Nick},
    {"params", Field::Params},       {"clientVersion", Field::ClientVersion},
    {"installed", Field::Installed}, {"friends", Field::Friends},
};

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

bool decodeState(std::string_view text, State& s) {
  // A byte-order mark and nesting past the reader's limit fail the parse like broken text.
  auto doc = parseOrderedJson(replaceLoneSurrogates(sanitizeUtf8(text)));
  if (!doc || !doc->is_object()) return false;
  for (const auto& [key, v] : doc->items()) {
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
  return true;
}

namespace {

// Writes the profile; the caller holds stateMu. The write stays under the lock, so an older
// copy can never land after a newer one.
Error saveLocked() {
  if (unreadPending) {
    // The player's unreadable file is kept before the first save replaces it; a save that
    // cannot keep it does not replace it either.
    const std::string bad = statePath + ".bad";
    if (Error e = writeFileAtomic(bad, unreadText); e.failed()) return e;
    tracef("profile unreadable, kept as %v", bad);
    unreadPending = false;
    unreadText.clear();
    unreadText.shrink_to_fit();
  }
  return writeFileAtomic(statePath, encodeState(state));
}

}  // namespace

void loadState() {
  removeStaleTemps(statePath);
  auto text = readFile(statePath);
  std::lock_guard lock(stateMu);
  unreadPending = false;
  unreadText.clear();
  if (!text) return;
  if (!decodeState(*text, state)) {
    unreadText = std::move(*text);
    unreadPending = true;
  }
}

Error saveState() {
  std::lock_guard lock(stateMu);
  return saveLocked();
}

Error changeState(const std::function<void(State&)>& change) {
  std::lock_guard lock(stateMu);
  change(state);
  return saveLocked();
}

State stateCopy() {
  std::lock_guard lock(stateMu);
  return state;
}

}  // namespace zentar
