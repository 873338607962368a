/*
 * Builds the engine and settles which file and folder the page opens first. Both answers start
 * from launch_argument(), then part: the file is given only when the argument names an existing
 * regular one, while the folder falls back through the last listed folder and the picture folders
 * to the home folder. Paths are made absolute against the process's current directory before the
 * disk is asked about them.
 */
#include "engine/mirval_engine.h"

#include "platform/path_text.h"
#include "platform/temporary_name.h"
#include "platform/user_folders.h"

namespace mirval {

// Members are initialised in the order the class declares them, and later ones lean on earlier
// ones: `platform_` and `images_` come from `services_`, and `settings_` reads its file through
// `platform_` and `program_directory_`. Keep that order when adding members.
MirvalEngine::MirvalEngine(Services services, std::string program_directory)
    : services_(std::move(services)),
      platform_(services_.platform),
      images_(services_.images),
      program_directory_(std::move(program_directory)),
      settings_(platform_, program_directory_),
      started_(std::chrono::system_clock::now()),
      reveals_(services_.clock) {}

void MirvalEngine::remove_stale_settings_temporaries() {
  remove_stale_temporaries(platform_, path_text::parent(platform_.style(), settings_.path()),
                           started_);
}

std::string MirvalEngine::absolute(const std::string& path) const {
  return path_text::make_absolute(platform_.style(), platform_.current_directory(), path);
}

std::string MirvalEngine::resolved(const std::string& path) const {
  return platform_.resolve_links(absolute(path));
}

bool MirvalEngine::is_regular_file(const std::string& path) const {
  try {
    return platform_.file_metadata(path).kind == FileKind::regular;
  } catch (const PlatformError&) {
    return false;  // the first folder always gets an answer
  }
}

std::optional<std::string> MirvalEngine::launch_argument() const {
  if (handed_argument_) return handed_argument_;
  std::vector<std::string> args = platform_.command_line_arguments();
  if (args.empty()) return std::nullopt;
  return args.front();
}

void MirvalEngine::take_launch_argument(const std::string& argument) {
  // launch_argument() tests only whether a value is held, so an empty text stored here would hide
  // the command line's argument.
  if (!argument.empty()) handed_argument_ = argument;
}

std::optional<std::string> MirvalEngine::get_initial_file() const {
  const PathStyle style = platform_.style();
  std::optional<std::string> arg = launch_argument();
  if (!arg || arg->empty()) return std::nullopt;
  std::string full = absolute(*arg);
  if (!platform_.exists(full) || !is_regular_file(full)) return std::nullopt;
  auto [folder, name] = path_text::split_folder_and_name(style, full);
  try {
    // Only the folder's links are replaced. If /pics leads to /data/pics, /pics/a.jpg becomes
    // /data/pics/a.jpg, and a.jpg keeps its name even when it is a link itself.
    return path_text::join(style, platform_.resolve_links(folder), name);
  } catch (const PlatformError&) {
    return std::nullopt;
  }
}

std::string MirvalEngine::get_initial_folder() const {
  const PathStyle style = platform_.style();
  if (std::optional<std::string> arg = launch_argument()) {
    // Relative arguments are taken from the current folder, as the file system would.
    std::string full = absolute(*arg);
    // An empty argument, or one that names nothing on disk, falls through to the last listed
    // folder.
    if (!arg->empty() && platform_.exists(full)) {
      if (is_regular_file(full)) return path_text::argument_parent(style, *arg);
      return full;
    }
  }
  auto last = config().find("last_folder");
  // The record is read from a file and may hold another type here, on which get_ref would throw.
  if (last != config().end() && last->is_string()) {
    const std::string& folder = last->get_ref<const std::string&>();
    if (!folder.empty() && platform_.exists(absolute(folder))) return folder;
  }
  std::vector<std::string> candidates = platform_.fixed_picture_folders();
  // Without a user profile the two candidates below are relative, and absolute() then looks for
  // them under the current directory.
  std::string profile = user_profile(platform_).value_or("");
  candidates.push_back(path_text::join(style, profile, "Pictures"));
  candidates.push_back(
      path_text::join(style, path_text::join(style, profile, "OneDrive"), "Pictures"));
  for (const std::string& candidate : candidates) {
    std::string full = absolute(candidate);
    if (platform_.exists(full)) return full;
  }
  // With no home folder at all, the current folder's "Pictures" stands in.
  std::string home = home_folder(platform_).value_or(platform_.current_directory());
  // Returned without an existence test, so the caller may get a folder that is not there; listing
  // it then gives the error form.
  return path_text::join(style, home, "Pictures");
}

}  // namespace mirval
