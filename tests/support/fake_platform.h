#pragma once

// A Platform for tests: environment, arguments, folders and drives are set
// by the test; file-system questions go to the real file system (tests use
// temp folders) while the fake speaks the host's path style; process
// starts, web-view windows and the shell actions (trash, removal,
// wallpaper, reveal) are recorded, not done.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace mirval::testing {

class FakePlatform : public Platform {
 public:
  struct StartedProcess {
    std::string executable;
    std::vector<std::string> arguments;
  };
  struct WebView {
    std::string title, url;
    int width = 0, height = 0;
  };

  // The host's own style, so that paths of real temporary folders are
  // joined as the host joins them; a test of the other host's rules sets it.
  PathStyle path_style = default_platform().style();
  std::string program_dir = "/nonexistent-program-dir";
  std::string cwd = "/";
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::vector<std::string> fixed_pictures;
  std::vector<Drive> drive_list;
  std::vector<std::string> browsers;
  std::vector<std::string> extra_browser_args;
  std::string profile = "/tmp/MIRVAL_EdgeProfile";
  // Paths that exist besides the real file system's (for Windows-style paths).
  std::vector<std::string> extra_existing;
  // Injected failures of the file system, keyed by path: a listing that
  // throws `message` after visiting `after` real entries, a metadata call
  // that throws, and metadata answered as given instead of asked.
  struct ListingFailure {
    std::size_t after = 0;
    std::string message;
  };
  std::map<std::string, ListingFailure> failing_listings;
  std::map<std::string, std::string> failing_metadata;
  std::map<std::string, FileMetadata> metadata_overrides;
  // Entries a listing reports as the given type rather than their own,
  // keyed by path: a folder listed as a link is examined as a link is,
  // where the host cannot make one.
  std::map<std::string, EntryType> listed_as;
  // Files whose replacement fails with the given text, nothing written.
  std::map<std::string, std::string> failing_replacements;
  // Every path replace_file was asked to replace, in order.
  std::vector<std::string> replaced;
  // Another writer: called with the path once replace_file's new file is
  // written, before it takes the old one's place.
  std::function<void(const std::string& path)> while_replacing;
  // The machine's memory as the fake reports it; 0: the real machine's.
  std::uint64_t memory = 0;
  // The per-user settings folder the host names (none by default), and
  // folders where no file can be made though the real file system allows it
  // (tests run as root, whom permissions do not stop).
  std::optional<std::string> user_config_dir;
  std::vector<std::string> read_only_folders;
  // The shell actions, recorded in the order asked, each path as it came;
  // a trash or removal that fails for the paths given, with the given text;
  // paths whose place has no trash (the trash answers no_trash with the
  // given text), and paths the shell deletes for good instead (removed).
  std::vector<std::string> trashed, removed, wallpapers, revealed;
  std::map<std::string, std::string> failing_trash, failing_removals, without_trash;
  std::vector<std::string> trash_removes;
  // Removals below this folder (the thumbnail cache a test gives the
  // program) are done for real and not recorded; empty: none.
  std::string real_removals_under;
  bool start_succeeds = true;
  bool web_view_available = true;
  bool web_view_running = false;

  std::vector<StartedProcess> started;
  std::vector<WebView> web_views;

  PathStyle style() const override { return path_style; }
  std::string program_directory() const override { return program_dir; }
  std::string current_directory() const override { return cwd; }
  std::vector<std::string> command_line_arguments() const override { return args; }
  std::optional<std::string> get_env(const std::string& name) const override;
  bool exists(const std::string& path) const override;
  std::string resolve_links(const std::string& absolute_path) const override;
  FileMetadata file_metadata(const std::string& path) const override;
  OpenedFile open_for_reading(const std::string& path) const override;
  void list_folder(const std::string& folder, const FolderVisitor& visit) const override;
  Status replace_file(const std::string& path, const FileWriter& write,
                      ReplaceOptions options = {}) override;
  // HOME, as on Linux, when the fake is a posix host.
  std::optional<std::string> home_folder_fallback() const override;
  std::optional<std::string> user_config_folder() const override { return user_config_dir; }
  // False for read_only_folders, else the real test.
  bool folder_is_writable(const std::string& folder) override;
  Status create_folders(const std::string& folder) override;
  // The host's own.
  Status make_private_folder(const std::string& folder) override;
  bool is_link(const std::string& path) const override;
  std::uint64_t physical_memory() const override {
    return memory != 0 ? memory : default_platform().physical_memory();
  }
  std::vector<std::string> fixed_picture_folders() const override { return fixed_pictures; }
  std::vector<Drive> drives() const override { return drive_list; }
  std::vector<std::string> browser_candidates() const override { return browsers; }
  std::string browser_profile_folder() const override { return profile; }
  std::vector<std::string> browser_extra_arguments() const override { return extra_browser_args; }
  Status start_process(const std::string& executable,
                       const std::vector<std::string>& arguments) override;
  TrashOutcome move_to_trash(const std::string& path) override;
  Status remove_file(const std::string& path) override;
  void set_wallpaper(const std::string& path) override { wallpapers.push_back(path); }
  void reveal_in_file_manager(const std::string& path) override { revealed.push_back(path); }
  bool run_web_view(const std::string& title, const std::string& url, int width,
                    int height) override;
  // Recorded in web_views when web_view_running, as a running window loop would.
  bool open_web_view_window(const std::string& title, const std::string& url, int width,
                            int height) override;
};

}  // namespace mirval::testing
