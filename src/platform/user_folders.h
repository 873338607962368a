#pragma once

// The user's own folders, from the environment the platform reports.

#include <optional>
#include <string>

#include "platform/platform.h"

namespace mirval {

// USERPROFILE, else the platform's fallback (HOME on Linux).
std::optional<std::string> user_profile(const Platform& platform);
// The user's home folder: USERPROFILE, else HOMEDRIVE + HOMEPATH when
// HOMEPATH is set, else the platform's fallback.
std::optional<std::string> home_folder(const Platform& platform);

}  // namespace mirval
