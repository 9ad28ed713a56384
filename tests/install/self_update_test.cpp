#include "install/self_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/self_update_command.h"
#include "config/config.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/sys.h"
#include "support/fixtures.h"
#include "support/sandbox.h"
#include "support/test_web.h"
#include "values/status.h"

namespace zentar {
namespace {

using testing::readTestFile;
using testing::sigFixture;
using testing::signedPayload;
using testing::webBase;
using testing::webNamespace;
using testing::webPutFile;
using testing::writeTestFile;

std::string keyHex(const std::string& name) { return readTestFile(sigFixture(name)); }

// The script: the four lines the swap has always had (the wait, the move, the start), the move
// now tried again once a second while the old file is held, and what it said kept beside the
// script when every try failed.
std::string scriptFor(const std::string& newQuoted, const std::string& selfQuoted,
                      const std::string& tempDir, const std::string& timeoutQuoted) {
  const std::string err = "\"" + tempDir + "zentar_update.err\"";
  const std::string failed = "\"" + tempDir + "zentar_update.failed\"";
  // The launcher set aside beside itself, under the same folder spelling.
  const std::size_t cut = selfQuoted.find_last_of('\\');
  const std::string oldQuoted =
      (cut == std::string::npos ? std::string("\"") : selfQuoted.substr(0, cut + 1)) +
      "zentar.old.exe\"";
  return "@echo off\r\n" + timeoutQuoted +
         " /t 2 /nobreak >nul\r\n"
         "set /a zentar_tries=0\r\n"
         ":move\r\n"
         "move /y " +
         selfQuoted + " " + oldQuoted + " >nul 2>" + err +
         "\r\n"
         "if exist " +
         selfQuoted +
         " goto retry\r\n"
         "move /y " +
         newQuoted + " " + selfQuoted + " >nul 2>" + err +
         "\r\n"
         "if not exist " +
         newQuoted +
         " goto moved\r\n"
         "move /y " +
         oldQuoted + " " + selfQuoted +
         " >nul 2>nul\r\n"
         ":retry\r\n"
         "set /a zentar_tries+=1\r\n"
         "if %zentar_tries% geq 10 goto failed\r\n" +
         timeoutQuoted +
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
         selfQuoted + "\r\n";
}

TEST(SwapScript, CrlfLinesWithThePathsInserted) {
  // The waits run the system's timeout.exe by its full path, never a "timeout" that lies in the
  // temporary folder the script runs in.
  const std::string timeout = "C:\\Windows\\System32\\timeout.exe";
  const std::string timeoutQuoted = "\"" + timeout + "\"";
  struct Case {
    std::string newPath, self, newQuoted, selfQuoted, tempDir;
  };
  const std::vector<Case> cases = {
      {"C:\\Temp\\zentar_new.exe", "D:\\Games\\Launcher\\launcher.exe",
       "\"C:\\Temp\\zentar_new.exe\"", "\"D:\\Games\\Launcher\\launcher.exe\"", "C:\\Temp\\"},
      // cmd expands %NAME% even inside quotes; a doubled % is read as one.
      {"C:\\Users\\100%\\AppData\\Local\\Temp\\zentar_new.exe", "D:\\%PATH%\\Игры\\zentar.exe",
       "\"C:\\Users\\100%%\\AppData\\Local\\Temp\\zentar_new.exe\"",
       "\"D:\\%%PATH%%\\Игры\\zentar.exe\"", "C:\\Users\\100%%\\AppData\\Local\\Temp\\"},
      // An empty path is inserted as it is.
      {"C:\\Temp\\zentar_new.exe", "", "\"C:\\Temp\\zentar_new.exe\"", "\"\"", "C:\\Temp\\"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(swapScript(c.newPath, c.self, timeout),
              scriptFor(c.newQuoted, c.selfQuoted, c.tempDir, timeoutQuoted));
  }
  // Every line ends in CR LF, the last one too, and no bare LF is left.
  const std::string s = swapScript("C:\\a.exe", "C:\\b.exe", timeout);
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  for (std::size_t i = s.find('\n'); i != std::string::npos; i = s.find('\n', i + 1))
    EXPECT_EQ(s[i - 1], '\r');
}

// The update against the local web service: the real download, the real signature check, and
// the script start recorded instead of run.
class SelfUpdate : public testing::SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    ns = webNamespace();
    setApiBase(webBase() + ns);
    tmp = dir.file("tmp");
    ASSERT_FALSE(makeDir(tmp).failed());
    self = dir.file("zentar.exe");
    writeTestFile(self, "old launcher");
    world = defaultSelfUpdateWorld();
    world.publicKey = keyHex("test_key.hex");
    world.self = self;
    world.tempDir = tmp;
    world.startScript = [this](const std::string& script) {
      started.push_back(script);
      return Error();
    };
  }
  void publish(const std::string& launcherJson) {
    webPutFile(ns + "/launcher/launcher.json", "{\"launcher\": " + launcherJson + "}");
  }
  std::string newPath() const { return joinPath(tmp, "zentar_new.exe"); }
  std::string scriptPath() const { return joinPath(tmp, "zentar_update.cmd"); }

  std::string ns, tmp, self;
  SelfUpdateWorld world;
  std::vector<std::string> started;
};

TEST_F(SelfUpdate, ASignedBuildIsKeptAndTheScriptWrittenAndStarted) {
  webPutFile(ns + "/files/zentar.exe", signedPayload());
  webPutFile(ns + "/files/zentar.exe.sig", readTestFile(sigFixture("payload.sig")));
  publish("{\"url\": \"/files/zentar.exe\"}");  // relative: from the web-service origin

  Error err = selfUpdate(world);
  ASSERT_FALSE(err.failed()) << err.text();
  EXPECT_EQ(readTestFile(newPath()), signedPayload());
  EXPECT_FALSE(isDir(newPath() + ".sig"));
  EXPECT_EQ(readTestFile(newPath() + ".sig"), "");  // the signature is not left behind
  EXPECT_EQ(readTestFile(scriptPath()), swapScript(newPath(), self, systemHelperPath("timeout")));
  EXPECT_EQ(started, std::vector<std::string>{scriptPath()});
  EXPECT_EQ(readTestFile(self), "old launcher");  // only the script replaces it
  // The percent lines came last: the final (total, total) call of the download.
  EXPECT_EQ(currentStatus(), "Скачивание… 100%");
}

TEST_F(SelfUpdate, ABuildWithoutAValidSignatureIsDeletedAndNothingRuns) {
  struct Case {
    const char* what;
    std::string sig;  // empty: no ".sig" published
    std::string key;
    std::string errorHas;
  };
  const std::string good = readTestFile(sigFixture("payload.sig"));
  std::string flipped = good;
  flipped[40] = static_cast<char>(flipped[40] ^ 1);
  const std::vector<Case> cases = {
      {"no signature", "", keyHex("test_key.hex"), "подпись не скачана: сервер вернул 404"},
      {"signature of another file", readTestFile(sigFixture("empty.sig")), keyHex("test_key.hex"),
       "не подходит"},
      {"damaged signature", flipped, keyHex("test_key.hex"), "не подходит"},
      {"truncated signature", good.substr(0, 32), keyHex("test_key.hex"), "занимает 32"},
      {"signed by another key", good, keyHex("other_key.hex"), "не подходит"},
      {"no usable key in the build", good, "04", "ключ"},
  };
  for (const auto& c : cases) {
    const std::string sub = webNamespace();
    webPutFile(sub + "/zentar.exe", signedPayload());
    if (!c.sig.empty()) webPutFile(sub + "/zentar.exe.sig", c.sig);
    publish("{\"url\": \"" + webBase() + sub + "/zentar.exe\"}");
    world.publicKey = c.key;
    Error err = selfUpdate(world);
    ASSERT_TRUE(err.failed()) << c.what;
    EXPECT_NE(err.text().find("новая версия не прошла проверку подлинности"), std::string::npos)
        << c.what;
    EXPECT_NE(err.text().find(c.errorHas), std::string::npos) << c.what << ": " << err.text();
    EXPECT_EQ(readTestFile(newPath()), "") << c.what << ": the download must be deleted";
    EXPECT_EQ(readTestFile(newPath() + ".sig"), "") << c.what;
    EXPECT_EQ(readTestFile(scriptPath()), "") << c.what << ": no script may be written";
    EXPECT_TRUE(started.empty()) << c.what;
    EXPECT_EQ(readTestFile(self), "old launcher") << c.what;
  }
}

TEST_F(SelfUpdate, ConfigurationFaultsStopBeforeAnyDownload) {
  struct Case {
    std::string doc, error;
  };
  const std::vector<Case> cases = {
      {"{}", "нет раздела launcher"},
      {"{\"launcher\": \"http://x/zentar.exe\"}", "нет раздела launcher"},
      {"{\"launcher\": {}}", "обновление лаунчера не настроено"},
      {"{\"launcher\": {\"url\": \"\"}}", "обновление лаунчера не настроено"},
      {"{\"launcher\": {\"url\": 5}}", "обновление лаунчера не настроено"},
  };
  for (const auto& c : cases) {
    webPutFile(ns + "/launcher/launcher.json", c.doc);
    Error err = selfUpdate(world);
    EXPECT_EQ(err.text(), c.error) << c.doc;
    EXPECT_EQ(readTestFile(newPath()), "") << c.doc;
    EXPECT_EQ(currentStatus(), "Готово") << c.doc << ": no download status before the checks";
  }
  EXPECT_TRUE(started.empty());

  // Without the running launcher's path the script could not bring it back.
  publish("{\"url\": \"/files/zentar.exe\"}");
  SelfUpdateWorld noSelf = world;
  noSelf.self.reset();
  EXPECT_EQ(selfUpdate(noSelf).text(), "не удалось узнать путь к запущенному лаунчеру");
  EXPECT_EQ(currentStatus(), "Готово");

  // A build that is not there: the download's own error, unchanged.
  publish("{\"url\": \"/missing.exe\"}");
  EXPECT_EQ(selfUpdate(world).text(), "сервер вернул 404");
  EXPECT_TRUE(started.empty());
}

// The swap writes the launcher's folder after the launcher has ended: one it cannot write stops
// the update before anything is downloaded, and says why.
TEST_F(SelfUpdate, AFolderTheSwapCannotWriteStopsBeforeTheDownload) {
  webPutFile(ns + "/files/zentar.exe", signedPayload());
  webPutFile(ns + "/files/zentar.exe.sig", readTestFile(sigFixture("payload.sig")));
  publish("{\"url\": \"/files/zentar.exe\"}");
  std::vector<std::string> asked;
  SelfUpdateWorld locked = world;
  locked.checkWritable = [&](const std::string& folder) {
    asked.push_back(folder);
    return Error::of("не удалось создать файл в папке " + folder + ": доступ запрещён (код 5)");
  };
  Error err = selfUpdate(locked);
  ASSERT_TRUE(err.failed());
  EXPECT_EQ(err.text(), "нет права записи в папку лаунчера, обновите его вручную (не удалось "
                        "создать файл в папке " +
                            dir.path() + ": доступ запрещён (код 5))");
  EXPECT_EQ(asked, std::vector<std::string>{dir.path()});
  EXPECT_EQ(readTestFile(newPath()), "") << "nothing downloaded";
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(currentStatus(), "Готово") << "no download status";

  // The real check on the real folder lets the update through, and leaves nothing behind.
  ASSERT_FALSE(probeWritable(dir.path()).failed());
  const std::vector<std::string> before = folderNames(dir.path());
  Error ok = selfUpdate(world);
  EXPECT_FALSE(ok.failed()) << ok.text();
  EXPECT_EQ(started, std::vector<std::string>{scriptPath()});
  for (const std::string& name : folderNames(dir.path()))
    EXPECT_EQ(name.rfind(".zentar-write", 0), std::string::npos) << name;
  EXPECT_EQ(folderNames(dir.path()).size(), before.size());
}

// The swap script's start: both cmd with /d (no AutoRun of the user's first), the inner one by
// its full path, the script by its name in its own folder.
TEST(SwapScript, TheCommandSkipsAutoRunAndNamesCmdInFull) {
  const std::string folder = joinPath("Временные 50%", "tmp");
  const SwapCommand c = swapCommand(joinPath(folder, "zentar_update.cmd"));
  EXPECT_EQ(c.program, "cmd");
  EXPECT_EQ(c.dir, folder);
  const std::vector<std::string> want = {"/d", "/c", "start", "", "/min", systemHelperPath("cmd"),
                                         "/d", "/c", "zentar_update.cmd"};
  EXPECT_EQ(c.args, want);
}

TEST_F(SelfUpdate, ASecondUpdateWhileOneRunsIsRefused) {
  publish("{\"url\": \"/files/zentar.exe\"}");
  std::promise<void> entered, release;
  auto releasedFuture = release.get_future().share();
  SelfUpdateWorld slow = world;
  slow.download = [&, releasedFuture](const std::string&, const std::string&,
                                      const std::function<void(std::int64_t, std::int64_t)>&) {
    entered.set_value();
    releasedFuture.wait();
    return Error::of("прервано тестом");
  };
  std::thread first([&] { EXPECT_EQ(selfUpdate(slow).text(), "прервано тестом"); });
  entered.get_future().wait();
  EXPECT_EQ(selfUpdate(world).text(), "обновление лаунчера уже идёт");
  release.set_value();
  first.join();
  // Once the first has ended, updates run again.
  webPutFile(ns + "/files/zentar.exe", signedPayload());
  webPutFile(ns + "/files/zentar.exe.sig", readTestFile(sigFixture("payload.sig")));
  Error again = selfUpdate(world);
  EXPECT_FALSE(again.failed()) << again.text();
}

TEST_F(SelfUpdate, CommandShowsTheOutcomeAndEndsTheLauncherOnlyOnSuccess) {
  std::atomic<int> ends{0};
  publish("{}");
  selfUpdateCommandWith(world, [&] { ++ends; });
  pumpUntil([] { return currentStatus() == "Лаунчер: обновление лаунчера не настроено"; });
  EXPECT_EQ(ends, 0);

  webPutFile(ns + "/files/zentar.exe", signedPayload());
  webPutFile(ns + "/files/zentar.exe.sig", readTestFile(sigFixture("payload.sig")));
  publish("{\"url\": \"/files/zentar.exe\"}");
  selfUpdateCommandWith(world, [&] { ++ends; });
  pumpUntil([&] { return ends == 1; });
  EXPECT_EQ(currentStatus(), "Обновление скачано — перезапуск…");
  EXPECT_EQ(started.size(), 1u);
}

}  // namespace
}  // namespace zentar
