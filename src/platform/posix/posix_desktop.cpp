// The user's folders, the drives, the browser and the web-view window.

#include <unistd.h>

#include "platform/browser_paths.h"
#include "platform/mounts.h"
#include "platform/path_text.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/webview_module.h"

namespace mirval {

std::optional<std::string> PosixPlatform::home_folder_fallback() const { return get_env("HOME"); }

std::vector<Drive> PosixPlatform::drives() const {
  return reachable_mounts(read_mount_points(), *this);
}

std::vector<std::string> PosixPlatform::browser_candidates() const {
  return linux_browser_candidates();
}

std::string PosixPlatform::browser_profile_folder() const {
  std::optional<std::string> temp = get_env("TEMP");
  if (!temp) temp = get_env("TMPDIR");
  return profile_folder(PathStyle::posix, temp ? *temp : std::string("/tmp"));
}

std::vector<std::string> PosixPlatform::browser_extra_arguments() const {
  if (::geteuid() == 0) return {"--no-sandbox"};
  return {};
}

bool PosixPlatform::run_web_view(const std::string& title, const std::string& url, int width,
                                 int height) {
  return run_webview_module(path_text::join(PathStyle::posix, program_directory(),
                                            kWebviewModuleName),
                            title, url, width, height);
}

Platform& default_platform() {
  // Never destroyed: the server thread may still use it while the process ends.
  static Platform* instance = new PosixPlatform();
  return *instance;
}

}  // namespace mirval
