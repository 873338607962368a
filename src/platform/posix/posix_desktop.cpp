// The user's folders, the drives, the browser and the web-view window.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/browser_paths.h"
#include "platform/mounts.h"
#include "platform/path_text.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/webview_module.h"

namespace mirval {

std::optional<std::string> PosixPlatform::home_folder_fallback() const { return get_env("HOME"); }

std::optional<std::string> PosixPlatform::user_config_folder() const {
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base
  // directory rules say; so is an empty one.
  std::optional<std::string> base = get_env("XDG_CONFIG_HOME");
  if (!base || !path_text::is_absolute(PathStyle::posix, *base)) {
    std::optional<std::string> home = get_env("HOME");
    if (!home || home->empty()) return std::nullopt;
    base = path_text::join(PathStyle::posix, *home, ".config");
  }
  return path_text::join(PathStyle::posix, *base, "mirval");
}

namespace {

Status link_refused(const std::string& folder) {
  return Status::failure(
      "A link stands where a folder of the program's own belongs: '" + folder + "'", folder);
}

}  // namespace

Status PosixPlatform::make_private_folder(const std::string& folder) {
  if (is_link(folder)) return link_refused(folder);
  Status made = create_folders(folder);
  if (!made.ok) return made;
  // Opened without following a link, so the mode set is that of the folder
  // looked at, even if a link took its place in between.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (is_link(folder)) return link_refused(folder);
    return Status::system_failure(err, folder);
  }
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0 || ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)) {
    err = errno;
  }
  ::close(fd);
  return err == 0 ? Status::success() : Status::system_failure(err, folder);
}

bool PosixPlatform::is_link(const std::string& path) const {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::uint64_t PosixPlatform::physical_memory() const {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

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

bool PosixPlatform::open_web_view_window(const std::string& title, const std::string& url,
                                         int width, int height) {
  return open_webview_module_window(title, url, width, height);
}

Platform& default_platform() {
  // Never destroyed: the service's handler thread may still use it while the process ends.
  static Platform* instance = new PosixPlatform();
  return *instance;
}

}  // namespace mirval
