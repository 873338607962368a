#pragma once

// Control over what file times read as: a file's modification time set to a
// known instant, and the process's time zone or locale fixed for one test;
// and a steady clock that moves only when the test moves it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/start_limit.h"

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

// A steady clock for what spaces its work by time (StartLimit): it stands
// still until advance() moves it, so a test says exactly which requests
// fall within one interval. Safe to read from any thread.
class ManualClock {
 public:
  std::chrono::steady_clock::time_point now() const {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ticks_.load()));
  }
  void advance(std::chrono::nanoseconds step) { ticks_ += step.count(); }
  // The clock as the program's parts take one; valid while this object lives.
  SteadyClock function() const {
    return [this] { return now(); };
  }

 private:
  std::atomic<std::int64_t> ticks_{std::chrono::nanoseconds(std::chrono::hours(1000)).count()};
};

}  // namespace mirval::testing
