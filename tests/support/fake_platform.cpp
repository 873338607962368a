/*
 * Answers platform calls from values a test has set and passes the rest to the host's real
 * platform. Calls with injected failures look the path up first, by exact text, so a test must
 * spell it as the program will. Requests that change something are mostly recorded before their
 * outcome is chosen, so refused ones show up in the lists too; web views are recorded just when
 * accepted.
 */
#include "support/fake_platform.h"

#include <algorithm>
#include <filesystem>

#include "platform/path_text.h"

namespace mirval::testing {

std::optional<std::string> FakePlatform::get_env(const std::string& name) const {
  auto it = env.find(name);
  if (it == env.end()) return std::nullopt;
  return it->second;
}

bool FakePlatform::exists(const std::string& path) const {
  if (std::find(extra_existing.begin(), extra_existing.end(), path) != extra_existing.end()) {
    return true;
  }
  // A path in the other host's style means nothing to the real file system, so only extra_existing
  // can make it exist.
  if (path_style != default_platform().style()) return false;
  return default_platform().exists(path);
}

std::string FakePlatform::resolve_links(const std::string& absolute_path) const {
  // The real rule, so listings of temp folders behave as on the host.
  return default_platform().resolve_links(absolute_path);
}

FileMetadata FakePlatform::file_metadata(const std::string& path) const {
  // A failure wins over an override for the same path.
  if (auto it = failing_metadata.find(path); it != failing_metadata.end()) {
    throw PlatformError(it->second);
  }
  if (auto it = metadata_overrides.find(path); it != metadata_overrides.end()) return it->second;
  return default_platform().file_metadata(path);
}

void FakePlatform::list_folder(const std::string& folder, const FolderVisitor& visit) const {
  // Wraps the caller's visitor to swap in the type from listed_as. The key is the folder as
  // passed, joined with the entry's name in the fake's path style.
  const FolderVisitor listed = [&](const std::string& name, EntryType type) {
    auto as = listed_as.find(path_text::join(path_style, folder, name));
    visit(name, as == listed_as.end() ? type : as->second);
  };
  auto failure = failing_listings.find(folder);
  if (failure == failing_listings.end()) return default_platform().list_folder(folder, listed);
  std::size_t visited = 0;
  default_platform().list_folder(folder, [&](const std::string& name, EntryType type) {
    // Checked before the entry is counted or shown: with after = 2 and five entries, two are
    // visited and the third throws. With after = 0 the first entry throws.
    if (visited == failure->second.after) throw PlatformError(failure->second.message);
    ++visited;
    listed(name, type);
  });
  throw PlatformError(
      failure->second.message);  // a folder with fewer entries breaks off at its end
}

Status FakePlatform::replace_file(const std::string& path, const FileWriter& write,
                                  ReplaceOptions options) {
  // Recorded ahead of the failure check, so the list counts attempts, not successes. On an
  // injected failure the writer is never called.
  replaced.push_back(path);
  if (auto it = failing_replacements.find(path); it != failing_replacements.end()) {
    return {false, it->second};
  }
  if (!while_replacing) return default_platform().replace_file(path, write, options);
  return default_platform().replace_file(
      path,
      [&](const std::string& temp) {
        // The hook runs inside the write step, when the new content is complete but the target
        // still holds the old. It gets the target's path, not the temporary one, and is skipped
        // when writing failed.
        Status written = write(temp);
        if (written.ok) while_replacing(path);
        return written;
      },
      options);
}

OpenedFile FakePlatform::open_for_reading(const std::string& path) const {
  return default_platform().open_for_reading(path);
}

std::optional<std::string> FakePlatform::home_folder_fallback() const {
  // Reads the fake's own env, so a test that sets no HOME there gets no home folder, whatever the
  // real environment says.
  if (path_style != PathStyle::posix) return std::nullopt;
  return get_env("HOME");
}

bool FakePlatform::folder_is_writable(const std::string& folder) {
  if (std::find(read_only_folders.begin(), read_only_folders.end(), folder) !=
      read_only_folders.end()) {
    return false;
  }
  return default_platform().folder_is_writable(folder);
}

// Does not consult read_only_folders: a folder listed there can still be created for real.
Status FakePlatform::create_folders(const std::string& folder) {
  return default_platform().create_folders(folder);
}

Status FakePlatform::make_private_folder(const std::string& folder) {
  return default_platform().make_private_folder(folder);
}

// Asks the disk, so an entry that listed_as turns into a link in listings is still reported here
// as what it really is.
bool FakePlatform::is_link(const std::string& path) const {
  return default_platform().is_link(path);
}

Status FakePlatform::start_process(const std::string& executable,
                                   const std::vector<std::string>& arguments) {
  started.push_back({executable, arguments});
  if (!start_succeeds) return {false, "start refused"};
  return {true, {}};
}

// The first match decides, in the order failing_trash, without_trash, trash_removes. Even for
// moved or removed the file stays on disk, so a test must look at the recorded paths, not at the
// folder.
TrashOutcome FakePlatform::move_to_trash(const std::string& path) {
  using Kind = TrashOutcome::Kind;
  trashed.push_back(path);
  // As the hosts do: the empty text and a NUL name nothing.
  if (path.empty() || path.find('\0') != std::string::npos) {
    return {Kind::failed, Status::failure("No file named: '" + path + "'", path)};
  }
  if (auto it = failing_trash.find(path); it != failing_trash.end()) {
    return {Kind::failed, Status::failure(it->second, path)};
  }
  if (auto it = without_trash.find(path); it != without_trash.end()) {
    return {Kind::no_trash, Status::failure(it->second, path)};
  }
  if (std::find(trash_removes.begin(), trash_removes.end(), path) != trash_removes.end()) {
    return {Kind::removed, Status::failure("deleted for good", path)};
  }
  return {Kind::moved, Status::success()};
}

Status FakePlatform::remove_file(const std::string& path) {
  // A real removal is neither recorded nor subject to failing_removals. The empty setting is
  // tested first because every path begins with the empty text.
  if (!real_removals_under.empty() && path.rfind(real_removals_under, 0) == 0) {
    return default_platform().remove_file(path);
  }
  removed.push_back(path);
  if (auto it = failing_removals.find(path); it != failing_removals.end())
    return {false, it->second};
  return {true, {}};
}

// Returns at once instead of running a window loop, and leaves web_view_running as it was; a test
// sets that flag itself before open_web_view_window can succeed.
bool FakePlatform::run_web_view(const std::string& title, const std::string& url, int width,
                                int height) {
  if (!web_view_available) return false;
  web_views.push_back({title, url, width, height});
  return true;
}

bool FakePlatform::open_web_view_window(const std::string& title, const std::string& url, int width,
                                        int height) {
  if (!web_view_running) return false;
  // Goes into the same list as run_web_view, so the two kinds of window appear there in the order
  // they were asked for.
  web_views.push_back({title, url, width, height});
  return true;
}

}  // namespace mirval::testing
