// Subcommands of zentar-cli. Each subsystem's file registers its own with a static CliCommand.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zentar::cli {

struct CliCommand {
  // Registers the command; `usage` is the help line ("query HOST:PORT"), `help` what it does.
  CliCommand(std::string name, std::string usage, std::string help,
             std::function<int(const std::vector<std::string>& args)> run);
  std::string name, usage, help;
  // Gets the arguments after the command's name; returns the exit status (0 success,
  // 1 failure with the Russian error text on stderr).
  std::function<int(const std::vector<std::string>& args)> run;
};

const std::vector<const CliCommand*>& commands();

// A table cell: the text padded to a width in characters, not bytes, so that Cyrillic columns
// line up; a text that fills the width gets one space after it.
std::string cell(const std::string& s, std::size_t width);

}  // namespace zentar::cli
