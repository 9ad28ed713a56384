// A fresh launcher world per test: its own executable folder in a temporary directory, an
// empty profile, the built-in web address, no configuration, and a headless window.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "values/headless_view.h"

namespace zentar::testing {

// A temporary folder removed with everything in it at the end of its scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

// Writes a file (test setup; fails the test when it cannot).
void writeTestFile(const std::string& path, const std::string& content);
// Reads a file; empty when it does not exist.
std::string readTestFile(const std::string& path);

class SpineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs the UI queue until `done` holds or about 10 s pass (a guard against a hang, not a
  // time measurement); fails the test on the guard.
  void pumpUntil(const std::function<bool()>& done);

  TempDir dir;
  HeadlessView view;
};

}  // namespace zentar::testing
