#include "install/self_update.h"

#include <atomic>

#include "config/config.h"
#include "install/download.h"
#include "install/verify.h"
#include "platform/cmd_script.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/sig.h"
#include "platform/sys.h"
#include "values/status.h"
#include "values/trace.h"

namespace zentar {

namespace {

std::string percentLine(std::int64_t received, std::int64_t total) {
  return "Скачивание… " + std::to_string(received * 100 / total) + "%";
}

// Lets the downloaded build stay only if the publisher signed it: fetches "<url>.sig" beside it,
// checks that signature over the file with the built-in key, and on any failure deletes both
// the build and the signature, so that nothing unsigned is left to be started.
Error checkAuthentic(const SelfUpdateWorld& w, const std::string& url, const std::string& newPath) {
  const std::string sigPath = newPath + ".sig";
  auto fail = [&](const std::string& why) {
    removeFile(newPath);
    removeFile(sigPath);
    return Error::of(std::string(kNotAuthentic) + ": " + why);
  };
  auto key = parseSigKeyHex(w.publicKey);
  if (!key) return fail(key.error().text());
  if (Error err = w.download(url + ".sig", sigPath, {}); err.failed())
    return fail("подпись не скачана: " + err.text());
  auto sig = readFile(sigPath);
  removeFile(sigPath);
  if (!sig) return fail("подпись не прочитана: " + sig.error().text());
  if (Error err = verifyFileSig(newPath, *sig, *key); err.failed()) return fail(err.text());
  return {};
}

std::atomic<bool> running{false};

Error update(const SelfUpdateWorld& w);

}  // namespace

SelfUpdateWorld defaultSelfUpdateWorld() {
  SelfUpdateWorld w;
  w.fetch = [] { return fetchCfg(); };
  w.download = [](const std::string& url, const std::string& target, const DlProgress& progress) {
    return fetchFile(url, target, progress, [](int retry) { setStatus(retryLine(retry)); });
  };
  w.publicKey = kUpdatePublicKey;
  w.self = exePath();
  w.tempDir = zentar::tempDir();
  w.startScript = startSwapScript;
  w.checkWritable = probeWritable;
  return w;
}

Error selfUpdate() { return selfUpdate(defaultSelfUpdateWorld()); }

Error selfUpdate(const SelfUpdateWorld& w) {
  // Written before the caller ends the process for the swap, so the line is there either way.
  const Error err = update(w);
  if (err.failed()) {
    tracef("Лаунчер не обновлён: %v", err.text());
  } else {
    tracef("Лаунчер: новая версия скачана, подпись верна — перезапуск для замены");
  }
  return err;
}

namespace {

Error update(const SelfUpdateWorld& w) {
  if (running.exchange(true)) return Error::of("обновление лаунчера уже идёт");
  struct Done {
    ~Done() { running = false; }
  } done;

  auto doc = w.fetch();
  if (!doc) return doc.error();
  const Json* launcher = jsonObject(&doc.value(), "launcher");
  if (!launcher) return Error::of("нет раздела launcher");
  std::string url = jsonText(launcher, "url");
  if (url.empty()) return Error::of("обновление лаунчера не настроено");
  // The launcher ends once the script runs; with no path to put back, it would not come back.
  if (!w.self || w.self->empty()) return Error::of("не удалось узнать путь к запущенному лаунчеру");
  const std::string self = *w.self;
  // The swap writes the new build over the launcher only after the launcher has ended: a folder
  // it cannot write (under Program Files, a read-only copy) must stop the update here, before
  // the download and before the launcher goes.
  if (w.checkWritable) {
    if (Error err = w.checkWritable(dirName(self)); err.failed()) {
      return Error::of("нет права записи в папку лаунчера, обновите его вручную (" + err.text() +
                       ")");
    }
  }
  const std::string newPath = joinPath(w.tempDir, "zentar_new.exe");
  setStatus("Скачивание новой версии лаунчера…");
  url = resolveUrl(url);
  if (Error err = w.download(url, newPath, [](std::int64_t received, std::int64_t total) {
        setStatus(percentLine(received, total));
      });
      err.failed()) {
    return err;
  }
  if (Error err = verifyFile(newPath, launcher); err.failed()) return err;
  if (Error err = checkAuthentic(w, url, newPath); err.failed()) return err;

  // The launcher ends right after this returns, so a script that was not written or not started
  // must stop the update here instead of leaving the user without a running launcher.
  const std::string script = joinPath(w.tempDir, "zentar_update.cmd");
  if (Error err = writeSwapScript(script, newPath, self); err.failed()) {
    return Error::of("сценарий обновления не записан: " + err.text());
  }
  if (Error err = w.startScript(script); err.failed())
    return Error::of("сценарий обновления не запущен: " + err.text());
  return {};
}

}  // namespace

std::string swapScript(const std::string& newPath, const std::string& self,
                       const std::string& timeout) {
  auto quoted = [](const std::string& path) {
    std::string out = "\"";
    for (char c : path) {
      out += c;
      if (c == '%') out += '%';
    }
    return out + "\"";
  };
  // Whether the move worked is read from the new build's absence, not from ERRORLEVEL: MOVE
  // does not clear an ERRORLEVEL left by an earlier command when it succeeds (seen under Wine,
  // where `timeout` is missing and leaves 9009).
  // What `move` says goes beside the new build (the temporary folder, where the script is too),
  // named in full the way the two paths are: Wine's cmd expands %~dp0 a second time and loses a
  // "%" in the folder's name.
  const std::string dir = newPath.substr(0, newPath.find_last_of("\\/") + 1);
  const std::string err = quoted(dir + kSwapErrName);
  const std::string failed = quoted(dir + kSwapFailedName);
  const std::string wait = quoted(timeout);
  // The launcher being replaced is first set aside beside itself (one generation: the one kept
  // by the last update is replaced), so that a bad build can be undone by hand; if the new
  // build then cannot take its place, it is put back.
  const std::string old = quoted(self.substr(0, self.find_last_of("\\/") + 1) + kSwapOldName);
  return "@echo off\r\n" + wait +
         " /t 2 /nobreak >nul\r\n"
         "set /a zentar_tries=0\r\n"
         ":move\r\n"
         "move /y " +
         quoted(self) + " " + old + " >nul 2>" + err +
         "\r\n"
         "if exist " +
         quoted(self) +
         " goto retry\r\n"
         "move /y " +
         quoted(newPath) + " " + quoted(self) + " >nul 2>" + err +
         "\r\n"
         "if not exist " +
         quoted(newPath) +
         " goto moved\r\n"
         "move /y " +
         old + " " + quoted(self) +
         " >nul 2>nul\r\n"
         ":retry\r\n"
         "set /a zentar_tries+=1\r\n"
         "if %zentar_tries% geq " +
         std::to_string(kSwapMoveTries) +
         " goto failed\r\n" +
         wait +
         " /t 1 /nobreak >nul\r\n"
         "goto move\r\n"
         ":failed\r\n"
         "move /y " +
         err + " " + failed +
         " >nul\r\n"
         "goto run\r\n"
         ":moved\r\n"
         "del " +
         err +
         " >nul 2>nul\r\n"
         ":run\r\n"
         "start \"\" " +
         quoted(self) + "\r\n";
}

Error writeSwapScript(const std::string& scriptPath, const std::string& newPath,
                      const std::string& self) {
  // `timeout` by its full path too: cmd looks for a bare name in the current folder first, and
  // the script runs in the temporary folder, where anything may lie.
  auto bytes = cmdScriptBytes(swapScript(cmdScriptPath(newPath), cmdScriptPath(self),
                                         cmdScriptPath(systemHelperPath("timeout"))));
  if (!bytes) return bytes.error();
  return writeFileAtomic(scriptPath, *bytes);
}

SwapCommand swapCommand(const std::string& scriptPath) {
  // cmd expands %NAME% in its own command line, where no doubling helps; so the script is named
  // relative to the working folder, and its folder travels as that (UTF-16, untouched).
  SwapCommand c;
  c.dir = dirName(scriptPath);
  const std::string name = scriptPath.substr(scriptPath.find_last_of("\\/") + 1);
  // `start` opens a new console for what it runs; "cmd /c" there ends, and its window closes,
  // when the script ends (a script started by itself would run under "cmd /K" and stay open).
  // That cmd by its full path: `start` would look for it in the working folder first. Both
  // with /d: the user's AutoRun command (a "cd /d", a code-page change, a shell add-on) would
  // otherwise run first, and could move the script's relative name out of reach or change how
  // its OEM bytes are read.
  c.program = "cmd";
  c.args = {"/d", "/c", "start", "", "/min", systemHelperPath("cmd"), "/d", "/c", name};
  return c;
}

Error startSwapScript(const std::string& scriptPath) {
  const SwapCommand c = swapCommand(scriptPath);
  auto p = startProcess(c.program, c.args, c.dir);
  if (!p) return p.error();
  return {};
}

std::optional<std::string> swapFailure(const std::string& tempDir) {
  const std::string marker = joinPath(tempDir, kSwapFailedName);
  if (!fileExists(marker)) return std::nullopt;
  auto bytes = readFile(marker);
  removeFile(marker);
  std::string said = bytes ? consoleText(*bytes) : std::string();
  // One line: the system's message may come in several, with CR LF.
  std::string line;
  for (char c : said) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
    line += c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (line.size() > 200) line = line.substr(0, 200) + "…";
  const std::string why = "файл лаунчера занят другой программой";
  return line.empty() ? why : why + " (" + line + ")";
}

}  // namespace zentar
