#pragma once

// Where the app-window browser is looked for, and its profile folder, as
// pure rules over the environment's values so both hosts' forms are tested.

#include <optional>
#include <string>
#include <vector>

#include "platform/path_style.h"

namespace mirval {

inline constexpr const char* kProfileFolderName = "MIRVAL_EdgeProfile";

// Edge's three places on Windows. The third is under LOCALAPPDATA; when that
// is unset its reference stays unexpanded, so it names nothing that exists.
std::vector<std::string> windows_browser_candidates(
    const std::optional<std::string>& local_app_data);

// Edge's Linux install paths, then Chromium's and Chrome's: all take --app=
// and --user-data-dir=.
std::vector<std::string> linux_browser_candidates();

// The temporary folder joined with the profile folder's name; an empty
// temporary folder gives the bare name, relative to the current folder.
std::string profile_folder(PathStyle style, const std::string& temp_folder);

}  // namespace mirval
