// A stand-in for the game's hl.exe. It records how it was started — its arguments as the
// platform parsed them and its working folder — in "hl-record-<pid>.txt" beside itself, then
// ends. On Windows it records the parses of both the shell (CommandLineToArgvW) and the C
// runtime, from the raw command line, so tests see the quoting round-trip through the real
// parsers. Tests start it directly with two extra switches:
//   --exit=N   end with status N;
//   --print    also print each argument on its own line on standard output.
// While a file "hold" lies beside it, it keeps running (so tests can see a game that runs).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What the process can learn about its own start.
struct Start {
  fs::path self;
  std::string cwd;
  std::string program;
  std::vector<std::string> args;  // the platform's parse, program excluded
  std::vector<std::string> crt;   // Windows: the C runtime's parse, program excluded
  std::string cmdline;            // Windows: the raw command line
  long pid = 0;
};

}  // namespace

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

// The C runtime's own split of the command line (what a wmain would get).
extern "C" __declspec(dllimport) int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env,
                                                    int expandWildcards, int* startInfo);

namespace {

std::string utf8(const wchar_t* w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<std::size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

Start readStart(int, char**) {
  Start s;
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  s.self = fs::path(std::wstring(buf, n));
  n = GetCurrentDirectoryW(32768, buf);
  s.cwd = utf8(std::wstring(buf, n).c_str());
  s.cmdline = utf8(GetCommandLineW());
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    if (argc > 0) s.program = utf8(argv[0]);
    for (int i = 1; i < argc; ++i) s.args.push_back(utf8(argv[i]));
    LocalFree(argv);
  }
  int crtArgc = 0, startInfo = 0;
  wchar_t** crtArgv = nullptr;
  wchar_t** env = nullptr;
  if (__wgetmainargs(&crtArgc, &crtArgv, &env, 0, &startInfo) == 0 && crtArgv) {
    for (int i = 1; i < crtArgc; ++i) s.crt.push_back(utf8(crtArgv[i]));
  }
  s.pid = static_cast<long>(GetCurrentProcessId());
  return s;
}

void printOut(const std::string& text) {
  DWORD done = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &done,
            nullptr);
}

}  // namespace

#else
#include <unistd.h>

#include <cstdio>

namespace {

Start readStart(int argc, char** argv) {
  Start s;
  s.self = fs::read_symlink("/proc/self/exe");
  std::vector<char> buf(65536);
  if (getcwd(buf.data(), buf.size())) s.cwd = buf.data();
  if (argc > 0) s.program = argv[0];
  for (int i = 1; i < argc; ++i) s.args.emplace_back(argv[i]);
  s.pid = static_cast<long>(getpid());
  return s;
}

void printOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace
#endif

namespace {

// One value per line: backslash, line feed and carriage return are escaped.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Start s = readStart(argc, argv);
  std::string rec = "cwd " + escape(s.cwd) + "\nprogram " + escape(s.program) + "\n";
  if (!s.cmdline.empty()) rec += "cmdline " + escape(s.cmdline) + "\n";
  for (const auto& a : s.args) rec += "arg " + escape(a) + "\n";
  for (const auto& a : s.crt) rec += "crt " + escape(a) + "\n";

  // Written aside and renamed, so a reader never sees half a record.
  fs::path dir = s.self.parent_path();
  fs::path tmp = dir / ("hl-record-" + std::to_string(s.pid) + ".tmp");
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << rec;
  }
  std::error_code ec;
  fs::rename(tmp, dir / ("hl-record-" + std::to_string(s.pid) + ".txt"), ec);

  int status = 0;
  for (const auto& a : s.args) {
    if (a.rfind("--exit=", 0) == 0)
      status = static_cast<int>(std::strtol(a.c_str() + 7, nullptr, 10));
    if (a == "--print") {
      for (const auto& b : s.args) printOut(b + "\n");
    }
  }
  // A guard, not a schedule: a forgotten hold file must not leave the game running forever.
  for (int i = 0; i < 6000 && fs::exists(dir / "hold", ec); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}
