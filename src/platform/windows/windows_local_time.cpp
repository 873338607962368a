// Local time by the Win32 time-zone calls: the zone the user chose in
// Windows, with the daylight-saving rules of the year in question where the
// system keeps them.

#include <windows.h>

#include "platform/local_calendar.h"

namespace mirval {

std::optional<CalendarTime> local_calendar_time(std::int64_t seconds) {
  // FILETIME counts 100-nanosecond steps from 1601-01-01 UTC; the calendar
  // calls accept years up to 30827.
  constexpr std::int64_t kSecondsTo1970 = 11644473600LL;
  constexpr std::int64_t kLastSecond = 910670515199LL;  // 30827-12-31 23:59:59 UTC
  if (seconds < -kSecondsTo1970 || seconds > kLastSecond) return std::nullopt;
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds + kSecondsTo1970) * 10000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  SYSTEMTIME utc{}, local{};
  if (!::FileTimeToSystemTime(&ft, &utc)) return std::nullopt;
  // The zone's rules for that year where the system keeps them by year,
  // else its current rules.
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  TIME_ZONE_INFORMATION year_rules{};
  const bool by_year = ::GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
                       ::GetTimeZoneInformationForYear(utc.wYear, &zone, &year_rules);
  if (!::SystemTimeToTzSpecificLocalTime(by_year ? &year_rules : nullptr, &utc, &local)) {
    return std::nullopt;
  }
  return CalendarTime{local.wYear, local.wMonth,  local.wDay,
                      local.wHour, local.wMinute, local.wSecond};
}

}  // namespace mirval
