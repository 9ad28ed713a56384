#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "app/copy_write_block.h"

namespace zentar::testing {

namespace {

// A file-size limit for the whole process: a write past it fails with EFBIG (SIGXFSZ ignored
// meanwhile), as a full disk fails it. Nothing else of the test writes that much meanwhile.
struct SizeLimit : CopyWriteBlock {
  rlimit old{};
  struct sigaction oldAction {};
  explicit SizeLimit(std::size_t limit) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    EXPECT_EQ(sigaction(SIGXFSZ, &ignore, &oldAction), 0);
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit lim = old;
    lim.rlim_cur = static_cast<rlim_t>(limit);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  }
  ~SizeLimit() override {
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
    sigaction(SIGXFSZ, &oldAction, nullptr);
  }
};

}  // namespace

std::unique_ptr<CopyWriteBlock> blockCopyWrites(const std::string&, std::size_t limit) {
  return std::make_unique<SizeLimit>(limit);
}

}  // namespace zentar::testing
