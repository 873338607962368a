#pragma once

// The settings file and the record read from it. Where the file lives is
// decided once, when it is built (engine/settings_place.h); the record is
// read then, changed in memory by set(), and written whole by save().
// Not safe from several threads at once: the engine's thread alone uses it.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace mirval {

// The settings record used when the file gives none.
nlohmann::ordered_json default_config();

class SettingsFile {
 public:
  // Chooses the file's place with `program_directory` as the program folder
  // and reads the record from it.
  SettingsFile(Platform& platform, const std::string& program_directory);

  const std::string& path() const { return path_; }
  const nlohmann::ordered_json& record() const { return record_; }

  // Sets one key of the record in memory: a key already there keeps its
  // place, a new one goes at the end. Nothing is written.
  void set(const std::string& key, nlohmann::ordered_json value);

  // The record as the file holds it, or the default record on any failure
  // (no file, unreadable, not UTF-8, not JSON, a byte-order mark, a top
  // level other than an object, nesting deeper than 64 levels). Never
  // fails, reports nothing, and leaves the record in memory as it was.
  nlohmann::ordered_json load() const;
  // Writes the whole record in the settings form, through the platform's
  // replace_file, so a crash or a full disk mid-write leaves the previous
  // file whole; when the file already holds that text, nothing is written.
  // The per-user settings folder is made first when it is missing.
  // Failures are dropped.
  void save() const;

 private:
  Platform& platform_;
  std::string path_;
  std::string folder_to_create_;
  nlohmann::ordered_json record_;
};

}  // namespace mirval
