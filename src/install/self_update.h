// The launcher replacing itself: the new build is downloaded into the temporary folder, its
// signature is checked against the publisher's key built into the program, and a swap script
// started through `cmd` moves it over the running executable once the launcher has ended.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace zentar {

// The publisher's public key for launcher builds (the build setting ZENTAR_UPDATE_PUBKEY):
// 130 hex digits of the P-256 point 04||X||Y, the form platform/sig.h reads.
extern const char* const kUpdatePublicKey;

// Downloads `url` into `target`, reporting (received, declared total) while data flows.
using UpdateDownload =
    std::function<Error(const std::string& url, const std::string& target,
                        const std::function<void(std::int64_t, std::int64_t)>& progress)>;

// What selfUpdate works on; tests replace any part. defaultSelfUpdateWorld() wires the real ones.
struct SelfUpdateWorld {
  std::function<Result<Json>()> fetch;  // the configuration, fetched anew
  UpdateDownload download;              // dlTo by default
  std::string publicKey;                // hex, as kUpdatePublicKey
  std::optional<std::string> self;      // the running executable; nothing when unknown
  std::string tempDir;                  // where "zentar_new.exe" and the script go
  std::function<Error(const std::string& script)> startScript;  // hands the script to cmd
  // Whether the swap can write the launcher's folder (probeWritable by default).
  std::function<Error(const std::string& dir)> checkWritable;
};
SelfUpdateWorld defaultSelfUpdateWorld();

// Downloads the launcher build the configuration names, with its signature from the same
// address + ".sig"; a build without a valid signature is deleted and nothing runs. Then writes
// the swap script and starts it. Shows "Скачивание новой версии лаунчера…" and the percent
// lines; the caller shows the outcome and, on success, ends this process at once: the script
// can only replace an executable that no longer runs. A second call while one runs fails at
// once (both would write the same two files). Background threads only.
// Each call leaves one line in the trace log: "Лаунчер: новая версия скачана, подпись верна —
// перезапуск для замены" or "Лаунчер не обновлён: " + the error.
Error selfUpdate();
Error selfUpdate(const SelfUpdateWorld& world);

// The swap script for the new file and the running executable, each line ending in CRLF, paths
// inserted with every "%" doubled (cmd would otherwise expand them); `timeout` is the path of
// the system's timeout.exe that the waits run. UTF-8. It waits 2 seconds,
// then sets the launcher aside as kSwapOldName beside it and moves the new build into its place
// (putting the old one back if that fails), trying again once a second (kSwapMoveTries
// tries in all) while the old file is still held: by the launcher's process until it has
// ended, or for a moment by a virus scanner. Then it starts the launcher, the new build or,
// when every try failed, the old one, which finds kSwapFailedName beside the script holding
// what `move` said, and reports it (swapFailure). The new build stays for the next try.
std::string swapScript(const std::string& newPath, const std::string& self,
                       const std::string& timeout);

inline constexpr int kSwapMoveTries = 10;
// Beside the script: what the last `move` said (while it tries), and the same once it gave up.
inline constexpr const char* kSwapErrName = "zentar_update.err";
inline constexpr const char* kSwapFailedName = "zentar_update.failed";
// Beside the launcher: the build the last successful swap replaced, kept so that a player can go
// back to it by hand; the next successful swap replaces it (one generation).
inline constexpr const char* kSwapOldName = "zentar.old.exe";

// How a refused build's error begins; the reason follows after ": ".
inline constexpr const char* kNotAuthentic = "новая версия не прошла проверку подлинности и удалена";

// The reason the last swap script gave up, once (the note is removed), or nothing when the
// last swap did not fail: "файл лаунчера занят другой программой" and, in brackets, what
// `move` said (read in the console's code page).
std::optional<std::string> swapFailure(const std::string& tempDir);

// Writes the swap script in the bytes cmd reads (platform/cmd_script.h: the OEM code page,
// paths outside it in their short form); both files must exist. Fails, writing nothing, when
// a path cannot be put into the script so that cmd reads it back.
Error writeSwapScript(const std::string& scriptPath, const std::string& newPath,
                      const std::string& self);

// What starts the swap script: the program (bare "cmd": the system's own), its arguments and
// the working folder.
struct SwapCommand {
  std::string program;
  std::vector<std::string> args;
  std::string dir;
};
SwapCommand swapCommand(const std::string& scriptPath);

// Starts `cmd /d /c start "" /min CMD /d /c NAME` in the script's folder, NAME being the script's
// file name and CMD the system's cmd.exe: the script in a new, minimised console window that
// closes when the script ends, not waited for. The empty title keeps `start`
// from taking a quoted name for one; the folder goes as the working folder because cmd expands
// %NAME% on its command line (a temporary folder under "C:\Users\100%..." would break).
Error startSwapScript(const std::string& scriptPath);

}  // namespace zentar
