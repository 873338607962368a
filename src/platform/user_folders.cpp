/*
 * Finds the user's folders by asking sources in turn, the platform's fallback last.
 */
#include "platform/user_folders.h"

namespace mirval {

std::optional<std::string> user_profile(const Platform& platform) {
  if (auto profile = platform.get_env("USERPROFILE")) return profile;
  return platform.home_folder_fallback();
}

std::optional<std::string> home_folder(const Platform& platform) {
  if (auto profile = platform.get_env("USERPROFILE")) return profile;
  if (auto home_path = platform.get_env("HOMEPATH")) {
    return platform.get_env("HOMEDRIVE").value_or("") + *home_path;
  }
  return platform.home_folder_fallback();
}

}  // namespace mirval
