// The running program's place in the system: its path, environment, folders and local time.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zentar {

// Full path of the running executable; nothing when the system cannot tell.
std::optional<std::string> exePath();

// Value of an environment variable; nothing when it is not set.
std::optional<std::string> getEnv(const std::string& name);

// Sets or (with nothing) removes an environment variable of this process.
void setEnv(const std::string& name, const std::optional<std::string>& value);

// The user's cache folder: %LocalAppData% on Windows, $XDG_CACHE_HOME or ~/.cache elsewhere.
// Nothing when it is not defined.
std::optional<std::string> userCacheDir();

// The system's temporary folder.
std::string tempDir();

// The program's arguments in UTF-8, program path first (on Windows from the wide command line,
// since argv there is in the ANSI code page).
std::vector<std::string> programArgs(int argc, char** argv);

// Makes the console show UTF-8 output (Windows consoles default to an OEM code page).
void useUtf8Console();

// What one notch of the mouse wheel scrolls, as the user set it: a number of lines (0: the wheel
// does not scroll), or kWheelPageScroll for a page at a time. Windows' "wheel scroll lines"
// setting, read at each call so a change applies at once; 3 where the system has none.
inline constexpr unsigned kWheelPageScroll = 0xFFFFFFFFu;  // Windows' WHEEL_PAGESCROLL
unsigned wheelScrollLines();

// Turns off the system's critical-error dialogs for this process ("There is no disk in the
// drive", "cannot find the file"): the call that met the error gets it as a failure instead.
// Process-wide, so called once at the very start of each program, before any other thread.
// Nothing to do outside Windows.
void quietCriticalErrors();

// Whether a drive ("C:") is a fixed disk. Removable drives, card readers, optical and network
// drives are not, and asking them for folders can stall or ask for a disk. Outside Windows a
// "drive" is a folder, and every folder counts as fixed.
bool fixedDrive(const std::string& drive);

// Whether a file can be made in `folder`: a small temporary file is created there and deleted
// again.
bool folderWritable(const std::string& folder);

// The system's fonts folder (on Windows the known folder FOLDERID_Fonts); nothing where the
// system has none to tell.
std::optional<std::string> fontsDir();

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
LocalTime localNow();

}  // namespace zentar
