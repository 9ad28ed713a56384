#include <windows.h>

#include <gtest/gtest.h>

#include "app/copy_write_block.h"

namespace zentar::testing {

namespace {

std::wstring wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The file open in another program that shares nothing (a virus scanner may hold it so): it can
// be neither replaced nor written until it is let go.
struct Held : CopyWriteBlock {
  HANDLE h;
  explicit Held(const std::string& path)
      : h(CreateFileW(wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
  }
  ~Held() override {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

std::unique_ptr<CopyWriteBlock> blockCopyWrites(const std::string& path, std::size_t) {
  return std::make_unique<Held>(path);
}

}  // namespace zentar::testing
