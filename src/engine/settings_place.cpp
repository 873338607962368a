/*
 * Picks the settings file's path by asking the platform in order, naming a folder to create only
 * in the last case.
 */
#include "engine/settings_place.h"

#include "platform/path_text.h"

namespace mirval {

SettingsPlace choose_settings_place(Platform& platform, const std::string& program_directory) {
  const PathStyle style = platform.style();
  const std::string beside_program = path_text::join(style, program_directory, kSettingsFileName);
  const std::optional<std::string> user_folder = platform.user_config_folder();
  if (!user_folder) return {beside_program, {}};
  const std::string per_user = path_text::join(style, *user_folder, kSettingsFileName);
  // An existing per-user file wins even over a writable program folder, and its folder needs no
  // making.
  if (platform.exists(per_user)) return {per_user, {}};
  if (platform.folder_is_writable(program_directory)) return {beside_program, {}};
  return {per_user, *user_folder};
}

}  // namespace mirval
