#pragma once

// The Linux implementation of the platform seam, one class whose methods
// live in a file per concern: posix_files.cpp (paths, metadata, listings,
// replacing a file), posix_processes.cpp (the program, its arguments and
// environment, starting processes), posix_desktop.cpp (user folders,
// drives, the browser and the web-view) and posix_shell.cpp (the trash,
// the wallpaper and revealing a file, through GLib/GIO and D-Bus).

#include "platform/platform.h"

namespace mirval {

class PosixPlatform final : public Platform {
 public:
  PathStyle style() const override { return PathStyle::posix; }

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

  std::optional<std::string> home_folder_fallback() const override;
  std::optional<std::string> user_config_folder() const override;
  bool folder_is_writable(const std::string& folder) override;
  Status create_folders(const std::string& folder) override;
  Status make_private_folder(const std::string& folder) override;
  bool is_link(const std::string& path) const override;
  std::uint64_t physical_memory() const override;
  std::vector<std::string> fixed_picture_folders() const override { return {}; }
  std::vector<Drive> drives() const override;

  std::vector<std::string> browser_candidates() const override;
  std::string browser_profile_folder() const override;
  std::vector<std::string> browser_extra_arguments() const override;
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

// Reaps the child `pid` once it ends, without waiting for it here: one
// thread of the process watches every child handed to it (none is made per
// child), so a child leaves no zombie behind. Safe from any thread.
void reap_when_done(int pid);

}  // namespace mirval
