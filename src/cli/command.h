// The subcommands of zentar-cli, each defined in the file of its subsystem and listed in the
// one table in cli/main.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zentar::cli {

using Args = std::vector<std::string>;

// Each gets the arguments after the command's name and returns the exit status (0 success,
// 1 failure with the Russian error text on stderr).
int runPlay(const Args& args);
int runFind(const Args& args);
int runRegister(const Args& args);
int runDownload(const Args& args);
int runExtract(const Args& args);
int runInstallPack(const Args& args);
int runUpdateClient(const Args& args);
int runQuery(const Args& args);
int runStatus(const Args& args);
int runPlayers(const Args& args);
int runVerify(const Args& args);
int runCheckConfig(const Args& args);
int runDigest(const Args& args);
int runManifest(const Args& args);
int runRender(const Args& args);

// A table cell: the text padded to a width in characters, not bytes, so that Cyrillic columns
// line up; a text that fills the width gets one space after it.
std::string cell(const std::string& s, std::size_t width);

}  // namespace zentar::cli
