#include "engine/mirval_engine.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/settings_place.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"
#include "platform/utf8_text.h"
#include "service/json_text.h"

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

MirvalEngine::MirvalEngine(Services services, std::string program_directory)
    : services_(services), platform_(services_.platform), images_(services_.images),
      program_directory_(std::move(program_directory)) {
  current_folder = "";
  SettingsPlace place = choose_settings_place(platform_, program_directory_);
  config_file = std::move(place.file);
  config_folder_to_create_ = std::move(place.folder_to_create);
  config = _load_config();
}

Json MirvalEngine::_load_config() const {
  if (!platform_.exists(config_file)) return default_config();
  try {
    std::ifstream in(fs_path(config_file), std::ios::binary);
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

void MirvalEngine::_save_config() const {
  try {
    const std::string text = settings_json_text(config);
    // Most listings leave the settings as they were: no write, no flush.
    if (file_holds(config_file, text)) return;
    if (!config_folder_to_create_.empty() && !platform_.create_folders(config_folder_to_create_).ok) {
      return;
    }
    platform_.replace_file(config_file, [&text](const std::string& temp_path) -> PlatformResult {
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
    if (!arg->empty() && platform_.exists(full)) {
      if (is_regular_file(full)) return path_text::argument_parent(style, *arg);
      return full;
    }
  }
  auto last = config.find("last_folder");
  if (last != config.end() && last->is_string()) {
    const std::string& folder = last->get_ref<const std::string&>();
    if (!folder.empty() && platform_.exists(absolute(folder))) return folder;
  }
  std::vector<std::string> candidates = platform_.fixed_picture_folders();
  std::string profile = user_profile(platform_).value_or("");
  candidates.push_back(path_text::join(style, profile, "Pictures"));
  candidates.push_back(path_text::join(style, path_text::join(style, profile, "OneDrive"), "Pictures"));
  for (const std::string& candidate : candidates) {
    std::string full = absolute(candidate);
    if (platform_.exists(full)) return full;
  }
  // With no home folder at all, the current folder's "Pictures" stands in.
  std::string home = home_folder(platform_).value_or(platform_.current_directory());
  return path_text::join(style, home, "Pictures");
}

std::string MirvalEngine::_format_size(std::uint64_t size_bytes) {
  // to_chars, not printf: the decimal mark must stay a full stop whatever
  // locale a window toolkit may have set for the process.
  char buf[64];
  auto fixed = [&buf](double value, int decimals, const char* unit) {
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, res.ptr) + unit;
  };
  if (size_bytes < 1024) return std::to_string(size_bytes) + " B";
  if (size_bytes < 1048576) return fixed(static_cast<double>(size_bytes) / 1024.0, 1, " KB");
  return fixed(static_cast<double>(size_bytes) / 1048576.0, 2, " MB");
}

}  // namespace mirval
