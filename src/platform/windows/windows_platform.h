#pragma once

// The Windows implementation of the platform seam, one class whose methods
// live in a file per concern: windows_files.cpp (paths, metadata, listings,
// replacing a file), windows_processes.cpp (the program, its arguments and
// environment, starting processes), windows_desktop.cpp (user folders,
// drives, the browser and the window) and windows_shell.cpp (the Recycle
// Bin, the wallpaper and Explorer). windows_text.cpp converts between
// the UTF-8 the system carries and the UTF-16 of the Win32 calls.

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace mirval {

class WindowsPlatform final : public Platform {
 public:
  WindowsPlatform();

  PathStyle style() const override { return PathStyle::windows; }

  std::string program_directory() const override;
  std::string current_directory() const override;
  std::vector<std::string> command_line_arguments() const override;
  std::optional<std::string> get_env(const std::string& name) const override;

  bool exists(const std::string& path) const override;
  std::string resolve_links(const std::string& absolute_path) const override;
  FileMetadata file_metadata(const std::string& path) const override;
  OpenedFile open_for_reading(const std::string& path) const override;
  void list_folder(const std::string& folder, const FolderVisitor& visit) const override;
  Status replace_file(const std::string& path, const FileWriter& write,
                      ReplaceOptions options = {}) override;

  // Windows always has USERPROFILE or HOMEDRIVE and HOMEPATH.
  std::optional<std::string> home_folder_fallback() const override { return std::nullopt; }
  std::optional<std::string> user_config_folder() const override;
  bool folder_is_writable(const std::string& folder) override;
  Status create_folders(const std::string& folder) override;
  Status make_private_folder(const std::string& folder) override;
  bool is_link(const std::string& path) const override;
  std::uint64_t physical_memory() const override;
  std::vector<std::string> fixed_picture_folders() const override;
  std::vector<Drive> drives() const override;

  std::vector<std::string> browser_candidates() const override;
  std::string browser_profile_folder() const override;
  std::vector<std::string> browser_extra_arguments() const override { return {}; }
  Status start_process(const std::string& executable,
                       const std::vector<std::string>& arguments) override;

  TrashOutcome move_to_trash(const std::string& path) override;
  Status remove_file(const std::string& path) override;
  void set_wallpaper(const std::string& path) override;
  void reveal_in_file_manager(const std::string& path) override;

  bool run_web_view(const std::string& title, const std::string& url, int width,
                    int height) override;
  bool open_web_view_window(const std::string& title, const std::string& url, int width,
                            int height) override;
};

// UTF-8 to UTF-16 and back. Ill-formed UTF-8 becomes U+FFFD; a lone
// surrogate in UTF-16 (which Windows names may hold) becomes U+FFFD too.
std::wstring wide_text(std::string_view utf8);
std::string narrow_text(std::wstring_view utf16);

// A path for the wide file calls: an absolute path too long for the plain
// form gets the long-path prefix ("\\\\?\\C:\\..." or "\\\\?\\UNC\\...").
std::wstring wide_path(std::string_view utf8_path);

// The system's text for a Win32 error code, without its trailing full stop
// and line break; "Win32 error N" where the system has none.
std::string win32_error_text(unsigned long code);

}  // namespace mirval
