#pragma once

// Where the settings file lives, decided once when the engine is built.
//
// An installed program's folder is not the user's to write, so the settings
// go to the user's own settings folder there; a copy run from a folder of
// its own (unpacked, or the build folder) keeps them beside the executable:
//   1. the per-user file, when it exists;
//   2. else `config.json` in the program folder, when a file can be made
//      there (tested by making one);
//   3. else the per-user file, its folder made when the file is first
//      written.
// Where the host names no per-user folder, the program folder stands.

#include <string>

#include "platform/platform.h"

namespace mirval {

inline constexpr const char* kSettingsFileName = "config.json";

struct SettingsPlace {
  std::string file;
  // The folder to make before the first write; empty when it is not ours
  // to make (the program folder).
  std::string folder_to_create;
};

SettingsPlace choose_settings_place(Platform& platform, const std::string& program_directory);

}  // namespace mirval
