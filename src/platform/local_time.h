#pragma once

// File times as the user reads them: the host's local time zone, digits
// only, so no locale can change the text.

#include <cstdint>
#include <optional>
#include <string>

namespace mirval {

enum class TimeText {
  minutes,  // "31.12.2024 23:59", as listings show it
  seconds,  // "31.12.2024 23:59:58", as details show it
};

// `seconds` since 1970-01-01 UTC in local time; nullopt when the host cannot
// convert it (outside the range its calendar functions accept).
std::optional<std::string> local_time_text(std::int64_t seconds, TimeText form);

}  // namespace mirval
