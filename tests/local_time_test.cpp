// File times as text in the local time zone.

#include <gtest/gtest.h>

#include <limits>

#include "platform/local_time.h"
#include "support/clock_control.h"

namespace mirval {
namespace {

// Linux takes the zone from TZ, which each case sets. Windows takes it from
// the system's settings alone: there the cases of UTC are checked, and the
// Windows test run puts the system in UTC.
#ifdef _WIN32
constexpr bool kZoneFromTz = false;
#else
constexpr bool kZoneFromTz = true;
#endif

TEST(LocalTime, TwoDigitFieldsAndAFourDigitYearInTheLocalZone) {
  const struct {
    const char* zone;
    std::int64_t seconds;
    const char* minutes;
    const char* with_seconds;
  } cases[] = {
      {"UTC0", 0, "01.01.1970 00:00", "01.01.1970 00:00:00"},
      {"UTC0", 1735678770, "31.12.2024 20:59", "31.12.2024 20:59:30"},
      {"<+03>-3", 1735678770, "31.12.2024 23:59", "31.12.2024 23:59:30"},
      {"<+03>-3", 1735678800, "01.01.2025 00:00", "01.01.2025 00:00:00"},
      {"UTC0", -1, "31.12.1969 23:59", "31.12.1969 23:59:59"},
      {"UTC0", -30636129294, "07.03.0999 04:05", "07.03.0999 04:05:06"},
  };
  for (const auto& c : cases) {
    if (!kZoneFromTz && std::string(c.zone) != "UTC0") continue;
    // The Windows calendar begins in 1601.
    if (!kZoneFromTz && c.seconds < -11644473600LL) {
      EXPECT_EQ(local_time_text(c.seconds, TimeText::minutes), std::nullopt) << c.seconds;
      continue;
    }
    testing::ScopedTimeZone zone(c.zone);
    EXPECT_EQ(local_time_text(c.seconds, TimeText::minutes), c.minutes)
        << c.zone << " " << c.seconds;
    EXPECT_EQ(local_time_text(c.seconds, TimeText::seconds), c.with_seconds)
        << c.zone << " " << c.seconds;
  }
}

TEST(LocalTime, TimesOutsideTheCalendarsRangeHaveNoText) {
  for (std::int64_t t :
       {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_EQ(local_time_text(t, TimeText::minutes), std::nullopt) << t;
  }
}

}  // namespace
}  // namespace mirval
