/*
 * Builds and takes down the world a test runs in. The launcher keeps its state in globals, so
 * SetUp() points them at a new temporary folder and resets them before it attaches the headless
 * view. TearDown() first waits for background work, then runs what is left in the UI queue and
 * detaches the view. The file helpers read and write raw bytes, with no line-ending conversion.
 */
#include "support/sandbox.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/snapshot.h"
#include "config/config.h"
#include "config/friends.h"
#include "game/launch.h"
#include "platform/file.h"
#include "ui/server_card.h"
#include "values/paths.h"
#include "values/state.h"
#include "values/status.h"
#include "values/tasks.h"
#include "values/trace.h"

namespace fs = std::filesystem;

namespace zentar::testing {

namespace {
// Takes the bytes as UTF-8, so a non-ASCII name does not depend on the Windows code page.
fs::path u8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
}  // namespace

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  auto base = fs::temp_directory_path() / "zentar-tests";
  fs::create_directories(base);
  for (;;) {
    auto p = base / (std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                     "-" + std::to_string(counter++));
    // False means the folder already exists, perhaps made by another test process, so the loop
    // tries a new name. Other errors throw, which keeps the loop from spinning on them.
    if (fs::create_directory(p)) {
      path_ = p.string();
      break;
    }
  }
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return joinPath(path_, name); }

void writeTestFile(const std::string& path, const std::string& content) {
  std::ofstream f(u8(path), std::ios::binary | std::ios::trunc);
  f << content;
  ASSERT_TRUE(f.good()) << "cannot write " << path;
}

std::string readTestFile(const std::string& path) {
  std::ifstream f(u8(path), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void SpineTest::SetUp() {
  // The paths must be set before loadState(), or it would look at the previous test's folder.
  exeDir = dir.path();
  statePath = joinPath(exeDir, "launcher_state.json");
  autoConnect.clear();
  state = State{};
  loadState();  // no file here: clears an unreadable profile an earlier test left pending
  setApiBase(kBuiltInApiBase);
  friendPresence.clear();
  selFriend = 0;
  {
    // Background tasks share these fields with the UI, hence the lock.
    std::lock_guard lock(mu);
    statusText = "Готово";
    progress = 0;
    serverCard = ServerCardValue{};
  }
  traceReset();
  setView(&view);
}

void SpineTest::TearDown() {
  // Tasks of this test may still report; let them end before the world goes away.
  EXPECT_TRUE(waitTasksIdle(std::chrono::seconds(30)));
  // A game a test started still running would refuse the next test's start.
  EXPECT_TRUE(waitGamesEnded(std::chrono::seconds(30)));
  view.drain();
  setView(nullptr);
  traceReset();
}

void SpineTest::pumpUntil(const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tested first, so one that already holds returns without touching the queue.
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      // FAIL() returns from this function only; the calling test goes on unless it checks for the
      // failure.
      FAIL() << "gave up waiting";
    }
    view.drainWait(std::chrono::milliseconds(20));
  }
}

}  // namespace zentar::testing
