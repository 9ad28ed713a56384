/*
 * Turns an argument list into one Windows command line and decides when a failed start is tried
 * again through the shell. winCommandLine passes the program and the arguments through the same
 * quoting, while startOrElevate runs the starters it is given and picks whose result to return.
 * Nothing here keeps state between calls.
 */
#include "platform/process.h"

namespace zentar {

std::string quoteWinArg(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else {
      // Backslashes read literally unless a quote follows them; before our escaped quote
      // they must be doubled so that they still stand for themselves.
      if (c == '"') out.append(slashes + 1, '\\');
      slashes = 0;
    }
    out += c;
  }
  out.append(slashes, '\\');  // the closing quote follows them
  out += '"';
  return out;
}

std::string winCommandLine(std::string_view program, const std::vector<std::string>& args) {
  std::string out = quoteWinArg(program);
  for (const auto& a : args) {
    out += ' ';
    out += quoteWinArg(a);
  }
  return out;
}

const char* const kElevationRefused =
    "запрос прав администратора отклонён, а без них эта программа не запускается (она отмечена "
    "«Запуск от имени администратора» или сама требует этих прав)";

Result<Process> startOrElevate(const std::string& program, const std::vector<std::string>& args,
                               const std::string& dir, const Starter& direct,
                               const Starter& shell) {
  StartAttempt first = direct(program, args, dir);
  // Success and every other error end here, so the user is prompted only for code 740.
  if (first.started || first.code != kErrElevationRequired) return std::move(first.started);
  StartAttempt second = shell(program, args, dir);
  if (!second.started && second.code == kErrCancelled) {
    return Error::of(program + ": " + kElevationRefused);
  }
  return std::move(second.started);
}

std::string exitStatusText(int status) { return "код завершения " + std::to_string(status); }

}  // namespace zentar
