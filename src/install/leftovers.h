// What earlier runs of the launcher left behind in the system's temporary folder: downloads cut
// off when the launcher was closed or killed, and the report of a swap that could not finish.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zentar {

// How long a temporary file of ours must have been left unwritten before a start removes it.
// A launcher that still works on one writes it at least every 25 seconds while downloading (the
// download client gives up on a longer stall) and reads it for at most minutes afterwards
// while unpacking, and its self-update waits for a running install before it swaps; an hour
// is far beyond all of these. On Windows a file that anyone has open is never removed either.
inline constexpr std::chrono::seconds kLeftoverAge{3600};

// A download's partial (install/download.h) is kept on purpose, for the next try at the same
// address to resume; one that has not been written for a week is not coming back.
inline constexpr std::chrono::seconds kPartialAge{7 * 24 * 3600};

// Whether a file name in the temporary folder is one of the launcher's own: a pack or client
// download ("zentar_pack_<id>-<tag>.zip", "zentar_client-<tag>.zip", the tag being uniqueTempPath's
// 8 hex digits, a hyphen and a count), the self-update's "zentar_new.exe", "zentar_new.exe.sig",
// "zentar_update.cmd" and its script's "zentar_update.err", or a save of the script that was cut
// off ("zentar_update.cmd.tmp<pid>-<n>"), and a download's partial ("zentar_part_….part").
// Nothing else, so no other program's file is touched.
bool isLauncherTemp(std::string_view name);

// Removes the launcher's own files (isLauncherTemp) from `dir` that have been left for
// kLeftoverAge (or `age`), partials for kPartialAge (or `partAge`), and are not open
// (platform/file.h removeIfIdle). Returns how many went.
int removeLeftovers(const std::string& dir, std::chrono::seconds age = kLeftoverAge,
                    std::chrono::seconds partAge = kPartialAge);

// The start's part: reports a swap that the last self-update's script gave up on
// (swapFailure: "Лаунчер: обновление не установлено — " and the reason) and then removes the
// leftovers of earlier runs from the system's temporary folder. Background threads.
void tidyAfterEarlierRuns();

}  // namespace zentar
