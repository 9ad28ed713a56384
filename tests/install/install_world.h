// A launcher world for the install tests: a game folder with hl.exe and cstrike in the profile,
// the web service as apiBase under a fresh namespace, a private temporary folder (the downloads'
// fixed names never meet another test run's), and the status lines in the order they were set.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/config.h"
#include "platform/file.h"
#include "platform/sys.h"
#include "support/sandbox.h"
#include "support/test_web.h"
#include "values/paths.h"
#include "values/state.h"
#include "values/status.h"
#include "values/view.h"

namespace zentar::testing {

// Forwards to the headless view and notes the status text each time a status or progress
// change queues its repaint, which happens on the changing thread right after the change.
class StatusLog final : public View {
 public:
  explicit StatusLog(HeadlessView& inner) : inner_(inner) {}
  void post(std::function<void()> fn) override {
    {
      std::lock_guard lock(m_);
      const std::string s = currentStatus();
      if (seen_.empty() || seen_.back() != s) seen_.push_back(s);
    }
    inner_.post(std::move(fn));
  }
  void changed(unsigned what) override { inner_.changed(what); }
  std::string text(Editor e) override { return inner_.text(e); }
  void setText(Editor e, const std::string& t) override { inner_.setText(e, t); }
  // The distinct status lines in order (a line set twice in a row shows once).
  std::vector<std::string> lines() {
    std::lock_guard lock(m_);
    return seen_;
  }

 private:
  HeadlessView& inner_;
  std::mutex m_;
  std::vector<std::string> seen_;
};

class InstallWorld : public SpineTest {
 protected:
  void SetUp() override {
    SpineTest::SetUp();
    ns = webNamespace();
    setApiBase(webBase() + ns);
    game = dir.file("game");
    tmp = dir.file("tmp");
    ASSERT_FALSE(makeDir(game).failed());
    ASSERT_FALSE(makeDir(joinPath(game, "cstrike")).failed());
    ASSERT_FALSE(makeDir(tmp).failed());
    writeTestFile(joinPath(game, "hl.exe"), "MZ");
    ASSERT_FALSE(changeState([&](State& s) { s.CsPath = game; }).failed());
    for (const char* name : kTempVars) {
      saved.push_back(getEnv(name));
      setEnv(name, tmp);
    }
    ASSERT_EQ(tempDir(), tmp);
    setView(&log);
  }
  void TearDown() override {
    SpineTest::TearDown();
    for (std::size_t i = 0; i < saved.size(); ++i) setEnv(kTempVars[i], saved[i]);
  }

  void putCfg(const nlohmann::json& doc) { webPutFile(ns + "/launcher/launcher.json", doc.dump()); }
  // Serves bytes at ns + path and returns that absolute address.
  std::string serve(const std::string& path, const std::string& bytes) {
    webPutFile(ns + path, bytes);
    return webBase() + ns + path;
  }
  std::string cstrike(const std::string& rel) const {
    return joinPath(joinPath(game, "cstrike"), rel);
  }

  static constexpr const char* kTempVars[] = {"TMPDIR", "TMP", "TEMP"};
  std::string ns, game, tmp;
  std::vector<std::optional<std::string>> saved;
  StatusLog log{view};
};

}  // namespace zentar::testing
