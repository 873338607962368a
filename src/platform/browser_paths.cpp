/*
 * Builds fixed path lists and a joined path from its arguments alone, so a returned path need not
 * exist on the machine.
 */
#include "platform/browser_paths.h"

#include "platform/path_text.h"

namespace mirval {

std::vector<std::string> windows_browser_candidates(
    const std::optional<std::string>& local_app_data) {
  // A value that is set but empty is used as it is; the third candidate then begins at the
  // backslash.
  std::string local = local_app_data ? *local_app_data : std::string("%LOCALAPPDATA%");
  return {
      "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
      "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe",
      local + "\\Microsoft\\Edge\\Application\\msedge.exe",
  };
}

std::vector<std::string> linux_browser_candidates() {
  return {
      "/opt/microsoft/msedge/msedge", "/usr/bin/microsoft-edge", "/usr/bin/chromium",
      "/usr/bin/chromium-browser",    "/usr/bin/google-chrome",
  };
}

std::string profile_folder(PathStyle style, const std::string& temp_folder) {
  return path_text::join(style, temp_folder, kProfileFolderName);
}

}  // namespace mirval
