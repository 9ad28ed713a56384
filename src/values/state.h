// The profile: the user's lasting settings, in memory as `state` and on disk as
// "launcher_state.json" beside the executable.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zentar {

struct State {
  std::string CsPath;         // game folder (holds hl.exe and cstrike)
  std::string Nick;           // in-game nickname
  std::string Params;         // extra launch parameters, separated by white space
  std::string ClientVersion;  // version of the game-client files last installed
  // Lists keep the difference between absent (written as null) and empty (written as []).
  std::optional<std::vector<std::string>> Installed;  // installed pack ids, no duplicates
  std::optional<std::vector<std::string>> Friends;    // friends' nicknames, no exact duplicates

  bool operator==(const State&) const = default;
};

// The profile of this process. Written only through changeState (and loadState at start);
// the UI thread may read it directly, other threads read a copy from stateCopy().
extern State state;

// The file's exact text for a profile: keys in field order, one space of indent per level,
// no line break after the closing brace.
std::string encodeState(const State& s);
// Applies a file's text to a profile: exact key first, then any letter case; a value of the
// wrong type leaves its field as it was; null leaves a text and clears a list. Text that is
// not a JSON object (broken, nested too deep, a byte-order mark) changes nothing and returns
// false. Invalid UTF-8 and escaped lone surrogates in texts read as U+FFFD.
bool decodeState(std::string_view text, State& s);

// Reads statePath into state. A missing or unusable file leaves the empty profile. A file that
// is there but cannot be read as a profile is kept: the first save first writes its text to
// "launcher_state.json.bad" beside it (replacing an older one) and notes that in the trace log.
// Temporary files that killed saves left beside the profile are removed first.
void loadState();
// Writes the whole of state to statePath, replacing the file in one step.
Error saveState();

// Changes the profile and saves it, as one step under the profile's lock, so changes from the
// UI thread and background tasks never interleave. Returns the save's error.
Error changeState(const std::function<void(State&)>& change);
// A copy of the profile taken under the lock.
State stateCopy();

}  // namespace zentar
