#pragma once

// MirvalEngine: the one object behind the JSON interface. One instance lives
// for the whole process; every operation runs on the listener's handler
// thread, one request at a time, so its fields and the settings file need
// no lock.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/services.h"
#include "platform/platform.h"

namespace mirval {

class MirvalEngine {
 public:
  // Chooses where the settings file lives (engine/settings_place.h), with
  // `program_directory` as the program folder, and reads it at once.
  MirvalEngine(Services services, std::string program_directory);

  // The settings record read from the file, or the default record on any
  // failure (no file, unreadable, not UTF-8, not JSON, a byte-order mark, a
  // top level other than an object, nesting deeper than 64 levels). Never
  // fails, reports nothing.
  nlohmann::ordered_json _load_config() const;
  // Writes the whole record to the file in the settings form, through the
  // platform's replace_file, so a crash or a full disk mid-write leaves the
  // previous file whole; when the file already holds that text, nothing is
  // written. The per-user settings folder is made first when it is missing.
  // Failures are dropped.
  void _save_config() const;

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
  // complete listing updates last_folder and sort_by and writes the settings
  // file; a folder that is found sets current_folder even if reading it then
  // fails. Throws (the service answers 500) for a link loop, a NUL in the
  // path, or an existence test that fails otherwise than by absence.
  nlohmann::ordered_json load_folder_images(const nlohmann::ordered_json& folder_path,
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
  // with the failure's own text and the file as it was on failure. `degrees`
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
  // Moves the file or folder to the trash; where the trash fails, removes a
  // file (never a folder) for good. The empty path and a folder that is or
  // holds the current, program or home folder never reach the trash.
  nlohmann::ordered_json delete_image(const nlohmann::ordered_json& file_path);
  // Asks the desktop for the picture as wallpaper; the reply does not say
  // whether the desktop took it.
  nlohmann::ordered_json set_as_wallpaper(const nlohmann::ordered_json& file_path);
  // Normalises the path on its text and has the file manager show it,
  // without waiting; a success holds "status" alone.
  nlohmann::ordered_json show_in_explorer(const nlohmann::ordered_json& file_path);

  // A byte count as "512 B", "1.5 KB", "2.25 MB".
  static std::string _format_size(std::uint64_t size_bytes);

  std::string current_folder;
  std::string config_file;
  nlohmann::ordered_json config;

 private:
  Services services_;
  Platform& platform_;
  ImageLibrary& images_;
  std::string program_directory_;
  std::string config_folder_to_create_;
  std::optional<std::string> handed_argument_;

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
  // Why `path` must not go to the trash (it is or holds a folder the
  // program or the user stands in), or nullopt. Throws PlatformError when
  // the path cannot be resolved.
  std::optional<std::string> trash_refusal(const std::string& path) const;
};

// The settings record used when the file gives none.
nlohmann::ordered_json default_config();

}  // namespace mirval
