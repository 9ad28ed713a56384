// Path lexics: the lexical normal form of Windows and POSIX paths, with no file system access.
// The game folder, the Steam folder from the registry and the drive places are all Windows
// paths on the product, so their cleaning and joining must behave exactly like Windows
// reads them; the same rules for POSIX paths serve the native Linux build.
#pragma once

#include <string>
#include <string_view>

namespace zentar {

enum class PathStyle { windows, posix };

// Length of the volume at the start of a Windows path: a drive ("C:", 2) or a UNC share
// ("\\host\share", either separator); 0 when there is none.
std::size_t winVolumeLen(std::string_view path);

// The lexical normal form of a path:
//  - Windows: '/' turned into '\'; a volume kept at the front (its separators turned too);
//  - repeated separators collapsed, "." elements dropped, ".." removing the element before it
//    ("..": dropped at a root, kept at the front of a relative path);
//  - no trailing separator except a root ("C:\", "/");
//  - an empty result is "." (after a drive: "C:." — the drive's current folder);
//  - Windows: a relative result whose first element holds a ':' gets ".\" in front, so that
//    it cannot be read as a drive.
std::string cleanPath(std::string_view path, PathStyle style);

// A folder and a name with the style's separator between them (none added when the folder
// already ends in one; the name alone when the folder is empty). Nothing is cleaned.
std::string joinPath(std::string_view dir, std::string_view name, PathStyle style);

// The folder part of a path: everything before its last separator, with that separator dropped
// except at a root ("/" or "C:\"); "." when the path has no separator.
std::string dirName(std::string_view path, PathStyle style);

// The cleaned path of a and b with one separator between them. An empty part adds nothing
// (joining "" and "x" is "x", not the root "\x").
std::string joinClean(std::string_view a, std::string_view b, PathStyle style);

}  // namespace zentar
