#include "engine/settings_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/settings_place.h"
#include "json/json_text.h"
#include "platform/utf8_text.h"

namespace mirval {

namespace {

using Json = nlohmann::ordered_json;

// Whether the file at `path` holds exactly `text`; false when it cannot be read.
bool file_holds(const std::string& path, const std::string& text) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(fs_path(path), ec);
  if (ec || size != text.size()) return false;
  std::ifstream in(fs_path(path), std::ios::binary);
  std::string content(text.size(), '\0');
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return in.gcount() == static_cast<std::streamsize>(content.size()) && content == text;
}

}  // namespace

Json default_config() {
  Json record = Json::object();
  record["last_folder"] = "";
  record["last_file"] = "";
  record["sort_by"] = "date";
  record["thumb_size"] = 180;
  return record;
}

SettingsFile::SettingsFile(Platform& platform, const std::string& program_directory)
    : platform_(platform) {
  SettingsPlace place = choose_settings_place(platform_, program_directory);
  path_ = std::move(place.file);
  folder_to_create_ = std::move(place.folder_to_create);
  record_ = load();
}

void SettingsFile::set(const std::string& key, Json value) { record_[key] = std::move(value); }

Json SettingsFile::load() const {
  if (!platform_.exists(path_)) return default_config();
  try {
    std::ifstream in(fs_path(path_), std::ios::binary);
    if (!in) return default_config();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return default_config();
    // nlohmann rejects a byte-order mark only when told to; it makes the file invalid here.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) return default_config();
    Json record = parse_json(text);  // nested too deeply counts as invalid
    if (!record.is_object()) return default_config();
    return record;
  } catch (...) {
    return default_config();
  }
}

void SettingsFile::save() const {
  try {
    const std::string text = settings_json_text(record_);
    // Most listings leave the settings as they were: no write, no flush.
    if (file_holds(path_, text)) return;
    if (!folder_to_create_.empty() && !platform_.create_folders(folder_to_create_).ok) return;
    platform_.replace_file(path_, [&text](const std::string& temp_path) -> Status {
      std::ofstream out(fs_path(temp_path), std::ios::binary | std::ios::trunc);
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.close();
      if (!out) return {false, "the settings could not be written: '" + temp_path + "'"};
      return {true, {}};
    });
  } catch (...) {
    // Writing the settings never fails outwardly.
  }
}

}  // namespace mirval
