#pragma once

// An instant in the host's local time zone, as each host converts it: the
// C library's zone rules on Linux, the Win32 time-zone calls on Windows.

#include <cstdint>
#include <optional>

namespace mirval {

struct CalendarTime {
  long long year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0, minute = 0, second = 0;
};

// `seconds` since 1970-01-01 UTC in local time; nullopt outside the range
// the host's calendar functions accept.
std::optional<CalendarTime> local_calendar_time(std::int64_t seconds);

}  // namespace mirval
