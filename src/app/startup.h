// Start-up: the steps before the window (paths, trace, profile, link, override) and the
// start-up task that fetches the configuration and brings the launcher online.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/version.h"
#include "platform/http.h"
#include "platform/sys.h"

namespace zentar {

// What the start-up task calls in other subsystems, and how it waits. Members left empty are
// skipped. The program passes launcherStartupWorld() (app/wiring.h); tests pass their own to
// observe the sequence.
struct StartupWorld {
  std::function<void()> skinShowDesc;             // description of the selected pack (UI thread)
  std::function<void()> loadCovers;               // cover loader, started as its own task
  std::function<void()> refreshStatuses;          // first status refresh, run in the start-up task
  std::function<Error(const std::string&)> play;  // starts the game connected to an address
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: really sleep
  const HttpClient* client = nullptr;                    // nullptr: the one httpClient()
  std::function<LocalTime()> clock;                      // empty: localNow(); stamps the kept copy
  // Offline after the fetch: every launcher refresh (the status loop's passes, the refresh
  // button) tries the configuration again until it arrives. The world is copied for that.
  bool retryWhileOffline = false;
};

// The server address of a "cs16://" link given as the first argument after the program path;
// empty when there is none. The prefix is matched exactly; the rest is kept as it is.
std::string linkArg(const std::vector<std::string>& args);

// The start-up steps that need no window: exeDir (unless already set by the caller when
// `exeDirKnown`), the first trace line, the profile (and a status line when exeDir cannot be
// written), the link and the local override.
void startSpine(const std::vector<std::string>& args, bool exeDirKnown = false);

// The UI thread's part of going online: lists, news, repaints.
void fillFromCfg(const StartupWorld& world);

// Fetches the configuration, keeps a copy of it beside the profile (cfgCopyPath), publishes it,
// fills the lists, loads covers, refreshes the statuses and, with a link, connects 1.2 s later.
// When the fetch fails the launcher is offline (retried by later refreshes when the world says
// so): with a kept copy everything above happens from the copy and the status line names its
// time; without one the lists stay empty and the link is not used. Runs as a task; `world` must
// outlive it.
void startupTask(const StartupWorld& world);

// One more try at the configuration while the start-up task left the launcher offline: when it
// arrives, it replaces the kept copy and whatever the copy filled, everything fills as at a
// start that had it (lists, news, covers; the status refresh that called this follows) and the
// status line says so; the link of the start is not used any more. Does nothing when online or
// while another try is running. Background thread.
void retryOffline(const StartupWorld& world);

}  // namespace zentar
