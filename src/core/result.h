// Error values and results: operations that can fail return one of these instead of throwing.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace zentar {

// An error value: either nothing (success) or the text of what went wrong.
// The text travels up unchanged; the command that reports it adds its prefix. It cannot be
// dropped unseen: a caller that means to ignore one says so with a cast to void.
//
// Error and Result both say how it went in words, ok() and failed(). Only a Result has a bool
// test, and it means the value is there; an Error has none, so `if (x)` can never mean "it
// failed" for one and "it worked" for the other.
class [[nodiscard]] Error {
 public:
  Error() = default;
  static Error of(std::string text) {
    Error e;
    e.text_ = std::move(text);
    e.failed_ = true;
    return e;
  }
  bool ok() const { return !failed_; }
  bool failed() const { return failed_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool failed_ = false;
};

// A value or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error err) : err_(std::move(err)) {}    // NOLINT(google-explicit-constructor)

  bool ok() const { return value_.has_value(); }
  bool failed() const { return !ok(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const Error& error() const { return err_; }

 private:
  std::optional<T> value_;
  Error err_;
};

}  // namespace zentar
