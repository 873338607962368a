#include "platform/local_time.h"

#include <cstdio>
#include <ctime>
#include <limits>

namespace mirval {

namespace {

bool to_local(std::time_t t, std::tm& out) {
#ifdef _WIN32
  return localtime_s(&out, &t) == 0;
#else
  return localtime_r(&t, &out) != nullptr;
#endif
}

}  // namespace

std::optional<std::string> local_time_text(std::int64_t seconds, TimeText form) {
  if (seconds < std::numeric_limits<std::time_t>::min() ||
      seconds > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  std::tm tm{};
  if (!to_local(static_cast<std::time_t>(seconds), tm)) return std::nullopt;
  // Integer conversions of snprintf never depend on the locale; strftime's
  // %Y would not pad years below 1000.
  const long long year = static_cast<long long>(tm.tm_year) + 1900;
  char buf[64];
  int n = form == TimeText::minutes
              ? std::snprintf(buf, sizeof buf, "%02d.%02d.%04lld %02d:%02d", tm.tm_mday,
                              tm.tm_mon + 1, year, tm.tm_hour, tm.tm_min)
              : std::snprintf(buf, sizeof buf, "%02d.%02d.%04lld %02d:%02d:%02d", tm.tm_mday,
                              tm.tm_mon + 1, year, tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace mirval
