#include "platform/local_time.h"

#include <cstdio>

#include "platform/local_calendar.h"

namespace mirval {

std::optional<std::string> local_time_text(std::int64_t seconds, TimeText form) {
  std::optional<CalendarTime> t = local_calendar_time(seconds);
  if (!t) return std::nullopt;
  // Integer conversions of snprintf never depend on the locale; strftime's
  // %Y would not pad years below 1000.
  char buf[64];
  int n = form == TimeText::minutes
              ? std::snprintf(buf, sizeof buf, "%02d.%02d.%04lld %02d:%02d", t->day, t->month,
                              t->year, t->hour, t->minute)
              : std::snprintf(buf, sizeof buf, "%02d.%02d.%04lld %02d:%02d:%02d", t->day, t->month,
                              t->year, t->hour, t->minute, t->second);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace mirval
