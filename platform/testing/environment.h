// For tests that set environment variables: the value is set for the object's life and the
// one before comes back afterwards. The C runtime of Windows has no setenv; _putenv_s with an
// empty value removes a variable there.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace platform_testing {

inline void SetEnvironment(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

class ScopedEnvironment {
 public:
  // No value: the variable is removed for the object's life.
  ScopedEnvironment(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* before = std::getenv(name_.c_str())) before_ = before;
    SetEnvironment(name_, value);
  }
  ~ScopedEnvironment() { SetEnvironment(name_, before_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void Set(const std::optional<std::string>& value) const { SetEnvironment(name_, value); }

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace platform_testing
