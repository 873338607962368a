#pragma once

// At most one start of something costly (a browser window, a file manager)
// per interval: the first request in an interval starts it, the later ones
// within that interval are coalesced with it and share its outcome. A local
// page or a script that sends a storm of requests so gets one start a
// second, not a process and a thread per request. The clock is given, so
// that tests can move it.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace mirval {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// The clock the program runs by.
inline std::chrono::steady_clock::time_point steady_now() {
  return std::chrono::steady_clock::now();
}

class StartLimit {
 public:
  explicit StartLimit(SteadyClock clock = steady_now,
                      std::chrono::steady_clock::duration interval = std::chrono::seconds(1))
      : clock_(std::move(clock)), interval_(interval) {}

  // Calls `start` when no start was made in the last interval, and gives
  // its outcome; otherwise gives the outcome of the start made then,
  // without calling it. Safe from several threads at once; a start runs
  // under the limit's lock, so it must return quickly.
  template <class Start>
  bool start_or_join(Start&& start) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = clock_();
    if (last_start_ && now - *last_start_ < interval_) return last_outcome_;
    last_start_ = now;
    last_outcome_ = start();
    return last_outcome_;
  }

 private:
  SteadyClock clock_;
  const std::chrono::steady_clock::duration interval_;
  std::mutex mutex_;
  std::optional<std::chrono::steady_clock::time_point> last_start_;
  bool last_outcome_ = false;
};

}  // namespace mirval
