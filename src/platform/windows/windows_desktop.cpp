// The user's folders, the drives, the browser and the window.

#include <windows.h>
#include <shellapi.h>

#include <atomic>

#include "platform/browser_paths.h"
#include "platform/drive_mask.h"
#include "platform/path_text.h"
#include "platform/windows/windows_platform.h"

namespace mirval {

namespace {

HANDLE interrupt_event = nullptr;
std::atomic<bool> browser_window_open{false};

bool open_in_default_browser(const std::string& url) {
  HINSTANCE opened =
      ::ShellExecuteW(nullptr, L"open", wide_text(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return reinterpret_cast<INT_PTR>(opened) > 32;
}

BOOL WINAPI on_console_interrupt(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  ::SetEvent(interrupt_event);
  return TRUE;
}

}  // namespace

WindowsPlatform::WindowsPlatform() {
  // A drive without a medium answers "not ready" instead of asking the user
  // to insert a disk.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::optional<std::string> WindowsPlatform::user_config_folder() const {
  std::optional<std::string> app_data = get_env("APPDATA");
  if (!app_data || app_data->empty()) return std::nullopt;
  return path_text::join(PathStyle::windows, *app_data, "MIRVAL");
}

Status WindowsPlatform::make_private_folder(const std::string& folder) {
  const auto link_refused = [&folder] {
    return Status::failure(
        "A link stands where a folder of the program's own belongs: '" + folder + "'", folder);
  };
  if (is_link(folder)) return link_refused();
  Status made = create_folders(folder);
  if (!made.ok) return made;
  // The access list is the one %LOCALAPPDATA% hands down, the user's own.
  if (is_link(folder)) return link_refused();
  return Status::success();
}

bool WindowsPlatform::is_link(const std::string& path) const {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  WIN32_FIND_DATAW found{};
  // The attributes say "reparse point"; the tag says which kind: symbolic
  // links and junctions lead elsewhere, other kinds (cloud files,
  // deduplicated files) are the file itself.
  HANDLE search = ::FindFirstFileW(wide_path(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
         found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

std::vector<std::string> WindowsPlatform::fixed_picture_folders() const {
  return {"D:\\Pictures", "D:\\Resimler"};
}

std::uint64_t WindowsPlatform::physical_memory() const {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!::GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

std::vector<Drive> WindowsPlatform::drives() const {
  return drives_from_mask(static_cast<std::uint32_t>(::GetLogicalDrives()),
                          [this](const std::string& root) { return exists(root); });
}

std::vector<std::string> WindowsPlatform::browser_candidates() const {
  return windows_browser_candidates(get_env("LOCALAPPDATA"));
}

std::string WindowsPlatform::browser_profile_folder() const {
  return profile_folder(PathStyle::windows, get_env("TEMP").value_or("C:\\temp"));
}

// The embedded web-view (WebView2) is not part of this build: where Edge is
// missing, the page opens in the user's default browser, and the program
// serves it until Ctrl+C, which ends it with success as the keep-alive loop
// does. False, having shown nothing, when no browser takes the address.
bool WindowsPlatform::run_web_view(const std::string&, const std::string& url, int, int) {
  interrupt_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (interrupt_event == nullptr) return false;
  ::SetConsoleCtrlHandler(on_console_interrupt, TRUE);
  if (!open_in_default_browser(url)) {
    ::SetConsoleCtrlHandler(on_console_interrupt, FALSE);
    return false;
  }
  browser_window_open.store(true);
  ::WaitForSingleObject(interrupt_event, INFINITE);
  browser_window_open.store(false);
  return true;
}

// Another page in the default browser, while the first one is served.
bool WindowsPlatform::open_web_view_window(const std::string&, const std::string& url, int, int) {
  if (!browser_window_open.load()) return false;
  return open_in_default_browser(url);
}

Platform& default_platform() {
  // Never destroyed: the service's handler thread may still use it while the process ends.
  static Platform* instance = new WindowsPlatform();
  return *instance;
}

}  // namespace mirval
