// Local time by the C library's zone rules (TZ, else /etc/localtime).

#include <time.h>

#include <limits>

#include "platform/local_calendar.h"

namespace mirval {

// Breaks a count of seconds since the epoch into local calendar fields, or gives nullopt when
// time_t cannot hold it or localtime_r fails.
std::optional<CalendarTime> local_calendar_time(std::int64_t seconds) {
  if (seconds < std::numeric_limits<time_t>::min() ||
      seconds > std::numeric_limits<time_t>::max()) {
    return std::nullopt;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return CalendarTime{static_cast<long long>(tm.tm_year) + 1900,
                      tm.tm_mon + 1,
                      tm.tm_mday,
                      tm.tm_hour,
                      tm.tm_min,
                      tm.tm_sec};
}

}  // namespace mirval
