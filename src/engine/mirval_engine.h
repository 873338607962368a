#pragma once

// MirvalEngine: the one object behind the JSON interface. One instance lives
// for the whole process; its operations are called one at a time, from one
// thread at a time (the service's handler thread), so its state and the
// settings file need no lock. It knows nothing of HTTP: the routes adapt
// requests to it, and whoever follows the files it works on listens through
// Services::observer.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/services.h"
#include "engine/settings_file.h"
#include "platform/platform.h"

namespace mirval {

class MirvalEngine {
 public:
  // Chooses where the settings file lives (engine/settings_place.h), with
  // `program_directory` as the program folder, and reads it at once. The
  // moment it is built counts as the program's start.
  MirvalEngine(Services services, std::string program_directory);

  // When the engine was built: temporary files of ours older than this were
  // left by an earlier run (a crash, a kill mid-write) and are swept.
  std::chrono::system_clock::time_point started() const { return started_; }
  // Removes such leftovers from the settings file's folder. For start-up,
  // once this program is the one running: a later launch that hands over
  // to a running program must not sweep a write of that one's. It reads
  // only what is fixed at construction, so it may run on another thread
  // beside the engine's operations.
  void remove_stale_settings_temporaries();

  // A folder the program keeps its own data in (the thumbnail cache): like
  // the home folder, it and every folder that holds it are never deleted.
  // The settings folder counts without being added.
  void add_own_folder(std::string folder);

  // The folder of the latest listing; "" until the first.
  const std::string& current_folder() const { return current_folder_; }
  // Where the settings file lives, and the settings record in memory.
  const std::string& config_file() const { return settings_.path(); }
  const nlohmann::ordered_json& config() const { return settings_.record(); }
  // The settings file itself, to change the record (SettingsFile::set).
  SettingsFile& settings() { return settings_; }

  // The record as the file holds it (SettingsFile::load).
  nlohmann::ordered_json _load_config() const { return settings_.load(); }
  // Writes the record to the file (SettingsFile::save).
  void _save_config() const { settings_.save(); }

  // The navigation pane's top level: {"quickAccess": [...], "drives": [...]}.
  // The quick-access folders are the fixed picture folders and the user
  // folder's Pictures, Desktop, Downloads and Documents, those that exist.
  // Throws when there is no user folder at all (no USERPROFILE or HOMEPATH,
  // nor HOME where that stands in).
  nlohmann::ordered_json get_system_tree() const;
  // The visible subfolders of `folder_path` (resolved as a listing resolves
  // it) as FolderEntry records sorted by lower-cased name. Every failure,
  // and a path that is missing or names a file, gives the empty array.
  nlohmann::ordered_json get_subdirectories(const std::string& folder_path) const;

  // The folder the page opens first: the command-line argument, the last
  // listed folder, the picture folders, or the home folder's "Pictures".
  std::string get_initial_folder() const;
  // When the launch argument names an existing regular file: that file,
  // as the listing of the first folder names it (the folder resolved, the
  // file's own name joined to it), so the page can open it. Else nullopt.
  std::optional<std::string> get_initial_file() const;
  // A later launch's argument, already made absolute by that launch: it
  // takes the command-line argument's place from now on. An empty one
  // changes nothing.
  void take_launch_argument(const std::string& argument);

  // Lists a folder's images and visible subfolders. `folder_path` must be
  // text (else it throws); a path naming a file lists the file's folder.
  // `sort_by` "name" or "size" picks that order, anything else the date.
  // Gives the FolderListing, or the error form {"error", "folder", "images",
  // "subdirs"} for a folder that is missing or cannot be read. Only a
  // complete listing updates last_folder and sort_by (the order it gave:
  // "date", "name" or "size", never another value) and writes the settings
  // file; a folder that is found sets current_folder even if reading it then
  // fails. Our temporary files are never listed. Throws (the service
  // answers 500) for a link loop, a NUL in the path, or an existence test
  // that fails otherwise than by absence.
  nlohmann::ordered_json load_folder_images(const nlohmann::ordered_json& folder_path,
                                            const nlohmann::ordered_json& sort_by = "date");
  // The same listing, with the same effects, as its reply text: written
  // without building the tree, which for a large folder takes several times
  // the text's memory.
  std::string load_folder_images_text(const nlohmann::ordered_json& folder_path,
                                      const nlohmann::ordered_json& sort_by = "date");

  // The details panel's ImageDetails of any existing path: the path in its
  // details form, name, folder, size, modification time, and what the image
  // library tells (pixel size, megapixels, format, pixel mode, EXIF tags), or
  // fixed texts for the vector and CAD families. A library failure leaves
  // defaults and is not reported; a missing path gives {"error"}. Throws (the
  // service answers 500) for a path that is not text, a path that cannot be
  // examined for another reason than absence, or a time local time cannot show.
  nlohmann::ordered_json get_image_details(const nlohmann::ordered_json& file_path) const;

  // Turn or mirror the picture file in place; an ActionResult either way,
  // with the failure's own text and the file as it was on failure. Before
  // the edit, temporary files of ours older than the program's start are
  // removed from the folder the new file is written in. `degrees`
  // 90 turns clockwise, 180 a half turn, 270 and -90 counter-clockwise, any
  // other number a free rotation counter-clockwise. `direction` "horizontal"
  // mirrors left to right, anything else top to bottom.
  nlohmann::ordered_json rotate_image(const nlohmann::ordered_json& file_path,
                                      const nlohmann::ordered_json& degrees);
  nlohmann::ordered_json flip_image(const nlohmann::ordered_json& file_path,
                                    const nlohmann::ordered_json& direction);

  // The shell actions. Each takes the path as the request gave it and
  // answers an ActionResult, {"status": "ok"|"error", "message": ...}, with
  // every failure of its own (a path that is not text among them) as an
  // "error" carrying the failure's text.
  //
  // Moves the file or folder to the trash. Where the place has no trash,
  // nothing is deleted and the reply is the error form with one more key,
  // "reason": "no-trash"; only with `permanent` true (the JSON boolean) is
  // a file (never a folder) removed for good, without the trash. Any other
  // failure of the trash is the error with its text, nothing removed. The
  // empty path reaches neither the trash's nor the removal's checks but
  // fails in them; a folder that is or holds the current, program or home
  // folder, the settings folder or a folder added by add_own_folder is
  // never deleted.
  nlohmann::ordered_json delete_image(const nlohmann::ordered_json& file_path,
                                      const nlohmann::ordered_json& permanent = false);
  // Asks the desktop for the picture as wallpaper; the reply does not say
  // whether the desktop took it.
  nlohmann::ordered_json set_as_wallpaper(const nlohmann::ordered_json& file_path);
  // Normalises the path on its text and has the file manager show it,
  // without waiting; a success holds "status" alone. At most one file
  // manager is asked per second: a reveal within a second of the last one
  // is answered the same and starts nothing.
  nlohmann::ordered_json show_in_explorer(const nlohmann::ordered_json& file_path);

 private:
  Services services_;
  Platform& platform_;
  ImageLibrary& images_;
  std::string program_directory_;
  SettingsFile settings_;
  std::string current_folder_;
  std::optional<std::string> handed_argument_;
  std::chrono::system_clock::time_point started_;
  std::vector<std::string> own_folders_;
  StartLimit reveals_;

  // The argument the first folder is chosen by: a later launch's, else the
  // first command-line argument.
  std::optional<std::string> launch_argument() const;

  // True for a regular file, links followed; false also when it cannot be told.
  bool is_regular_file(const std::string& path) const;
  // A folder path made absolute against the process's current folder.
  std::string absolute(const std::string& path) const;
  // A requested path made absolute, normalised and with its links replaced.
  std::string resolved(const std::string& path) const;
  // A file's path as the file system is to read it: relative ones from the
  // process's current folder, text otherwise unchanged; "" stays "".
  std::string on_disk(const std::string& path) const;
  nlohmann::ordered_json edited(const nlohmann::ordered_json& file_path, const PictureEdit& edit,
                                const std::string& message);
  // Why `path` must not be deleted (it is or holds a folder the program or
  // the user stands in, or one of the program's own), or nullopt. Throws
  // PlatformError when the path cannot be resolved.
  std::optional<std::string> deletion_refusal(const std::string& path) const;
};

}  // namespace mirval
