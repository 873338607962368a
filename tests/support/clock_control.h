#pragma once

// Control over what file times read as: a file's modification time set to a
// known instant, and the process's time zone or locale fixed for one test.

#include <cstdint>
#include <optional>
#include <string>

namespace mirval::testing {

// Sets the modification time of `utf8_path` (links followed) to `seconds`
// plus `nanoseconds` since 1970-01-01 UTC.
void set_modified_time(const std::string& utf8_path, std::int64_t seconds,
                       std::int64_t nanoseconds = 0);

// The TZ variable set for the life of the object, then put back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// The C and C++ global locales set to `name` for the life of the object;
// available() is false, and nothing changed, where the host lacks it.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool available() const { return available_; }

 private:
  bool available_ = false;
  std::string previous_c_;
};

}  // namespace mirval::testing
