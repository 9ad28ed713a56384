#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentar {
namespace {

// A canvas whose drawing calls fail by a script: the n-th call fails with "отказ n" when the
// script says so, and every call is counted.
class ScriptedCanvas final : public Canvas {
 public:
  explicit ScriptedCanvas(std::vector<bool> fails) : fails_(std::move(fails)) {}
  int dpi() const override { return 96; }
  FontRef createFont(const FontSpec&) override { return nullptr; }
  int textWidth(const Font&, const std::string&) override { return 0; }
  int calls = 0;

 protected:
  Error drawText(const Font&, const std::string&, ColorRef, Rect, unsigned) override {
    return next();
  }
  Error drawFill(Rect, ColorRef) override { return next(); }
  Error drawLine(int, int, int, int, ColorRef) override { return next(); }
  Error drawImage(const Image&, int, int) override { return next(); }

 private:
  Error next() {
    const std::size_t n = static_cast<std::size_t>(calls++);
    if (n < fails_.size() && fails_[n]) return Error::of("отказ " + std::to_string(n));
    return {};
  }
  std::vector<bool> fails_;
};

// A painter draws without checking each call: every call still runs after a failure, and the
// first failure is what the paint's owner reads, once.
TEST(CanvasErrors, TheFirstFailureIsKeptUntilTaken) {
  struct Case {
    const char* what;
    std::vector<bool> fails;
    std::string kept;  // empty: no failure
  };
  const Case cases[] = {
      {"no failure", {false, false, false, false}, ""},
      {"the second call fails", {false, true, false, false}, "отказ 1"},
      {"two fail: the first is kept", {false, true, false, true}, "отказ 1"},
      {"the last call fails", {false, false, false, true}, "отказ 3"},
  };
  const Image img(1, 1);
  for (const Case& c : cases) {
    ScriptedCanvas canvas(c.fails);
    canvas.fillRect({0, 0, 1, 1}, 0);
    canvas.line(0, 0, 1, 1, 0);
    canvas.image(img, 0, 0);
    blit(canvas, img);
    EXPECT_EQ(canvas.calls, 4) << c.what << ": every call runs";
    const Error err = canvas.takeError();
    EXPECT_EQ(err.failed(), !c.kept.empty()) << c.what;
    EXPECT_EQ(err.text(), c.kept) << c.what;
    EXPECT_FALSE(canvas.takeError().failed()) << c.what << ": taken once, the slate is clean";
  }
}

}  // namespace
}  // namespace zentar
