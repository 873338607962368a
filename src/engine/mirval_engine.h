#pragma once

// MirvalEngine: the one object behind the JSON interface. One instance lives
// for the whole process; every operation runs on the server thread, one
// request at a time, so its fields and the settings file need no lock.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace mirval {

class MirvalEngine {
 public:
  // Reads the settings file `config.json` in `program_directory` at once.
  MirvalEngine(Platform& platform, std::string program_directory);

  // The settings record read from the file, or the default record on any
  // failure (no file, unreadable, not UTF-8, not JSON, a byte-order mark, a
  // top level other than an object). Never fails, reports nothing.
  nlohmann::ordered_json _load_config() const;
  // Writes the whole record to the file in the settings form. The text goes
  // to a temporary file beside it, renamed over config.json, so a crash or a
  // full disk mid-write leaves the previous file whole. Failures are dropped.
  void _save_config() const;

  // The folder the page opens first: the command-line argument, the last
  // listed folder, the picture folders, or the home folder's "Pictures".
  std::string get_initial_folder() const;

  // A byte count as "512 B", "1.5 KB", "2.25 MB".
  static std::string _format_size(std::uint64_t size_bytes);

  std::string current_folder;
  std::string config_file;
  nlohmann::ordered_json config;

 protected:
  Platform& platform_;
  std::string program_directory_;

  // A folder path made absolute against the process's current folder.
  std::string absolute(const std::string& path) const;
};

// The settings record used when the file gives none.
nlohmann::ordered_json default_config();

}  // namespace mirval
