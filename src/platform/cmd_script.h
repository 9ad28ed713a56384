// Command scripts for `cmd`: the bytes it reads a script in, and path spellings it can read.
//
// cmd reads a batch file line by line in the console's code page, which in the new console
// window a started script gets is the OEM code page (866 on Russian Windows, 437 on English;
// 65001 where the system-wide UTF-8 option is on). A script written as UTF-8 therefore misreads
// every Cyrillic path. So scripts are written in the OEM code page, and a path with characters
// that code page lacks is given in its short (8.3) form, which is plain ASCII wherever the
// volume keeps short names. Linux has no cmd: there both are the identity, so the portable
// logic above stays testable.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace zentar {

// A UTF-8 script text in the bytes cmd reads. Fails when a character has no byte form in the
// code page (the text would then name another file).
Result<std::string> cmdScriptBytes(std::string_view utf8);

// `path` as it can stand in a script: unchanged when the code page holds all its characters,
// otherwise with its folder (and, if need be, its name) in short form. The file or folder must
// exist. A path no spelling fits comes back unchanged, and cmdScriptBytes then refuses it.
std::string cmdScriptPath(const std::string& path);

}  // namespace zentar
