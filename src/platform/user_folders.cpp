#include "platform/path_text.h"
#include "platform/platform.h"

namespace mirval {

std::optional<std::string> user_profile(const Platform& platform) {
  std::optional<std::string> profile = platform.get_env("USERPROFILE");
  if (!profile && platform.style() == PathStyle::posix) profile = platform.get_env("HOME");
  return profile;
}

std::optional<std::string> home_folder(const Platform& platform) {
  if (auto profile = platform.get_env("USERPROFILE")) return profile;
  if (auto home_path = platform.get_env("HOMEPATH")) {
    return platform.get_env("HOMEDRIVE").value_or("") + *home_path;
  }
  if (platform.style() == PathStyle::posix) return platform.get_env("HOME");
  return std::nullopt;
}

}  // namespace mirval
