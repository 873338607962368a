#include "thumbnails/thumbnail_cache.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/path_text.h"
#include "platform/shared_thumbnail_name.h"
#include "platform/utf8_text.h"

#ifndef MIRVAL_VERSION
#define MIRVAL_VERSION "0"
#endif

namespace mirval {

namespace fs = std::filesystem;

namespace {

const char* folder_name(int standard_size) {
  switch (standard_size) {
    case 128: return "normal";
    case 256: return "large";
    case 512: return "x-large";
    default: return "xx-large";
  }
}

// Makes `folder` and any missing folder above it with mode 0700.
bool make_private_folders(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder &&
      !make_private_folders(folder.parent_path())) {
    return false;
  }
  if (!fs::create_directory(folder, ec) && !fs::is_directory(folder, ec)) return false;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  return !ec;
}

std::string random_suffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix;
  std::uniform_int_distribution<int> pick(0, 35);
  for (int i = 0; i < 10; ++i) suffix += digits[pick(generator)];
  return suffix;
}

}  // namespace

SharedThumbnailCache::SharedThumbnailCache(Platform& platform, std::string root, Thumbnailer& images)
    : platform_(platform), root_(std::move(root)), images_(images) {}

std::string SharedThumbnailCache::default_root(const Platform& platform) {
  if (platform.style() == PathStyle::windows) {
    // Windows has no shared cache in this form: ours is the user's own,
    // under the local (not roaming) application data folder.
    std::optional<std::string> local = platform.get_env("LOCALAPPDATA");
    if (!local || !path_text::is_absolute(PathStyle::windows, *local)) return {};
    return path_text::join(PathStyle::windows, path_text::join(PathStyle::windows, *local, "MIRVAL"), "thumbnails");
  }
  // An XDG variable that is not absolute is to be ignored.
  std::optional<std::string> xdg = platform.get_env("XDG_CACHE_HOME");
  if (xdg && !xdg->empty() && fs_path(*xdg).is_absolute()) return utf8_text(fs_path(*xdg) / "thumbnails");
  std::optional<std::string> home = platform.home_folder_fallback();
  if (home && !home->empty() && fs_path(*home).is_absolute()) {
    return utf8_text(fs_path(*home) / ".cache" / "thumbnails");
  }
  return {};
}

std::optional<int> SharedThumbnailCache::standard_size(int longest_side) {
  for (int size : kStandardSizes) {
    if (longest_side <= size) return size;
  }
  return std::nullopt;
}

std::string SharedThumbnailCache::folder(int standard_size) const {
  return utf8_text(fs_path(root_) / folder_name(standard_size));
}

std::string SharedThumbnailCache::failure_folder() const {
  return utf8_text(fs_path(root_) / "fail" / ("mirval-" MIRVAL_VERSION));
}

std::string SharedThumbnailCache::entry_path(const std::string& absolute_path,
                                             int standard_size) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return {};
  return utf8_text(fs_path(folder(standard_size)) / name.file_name);
}

std::vector<std::pair<std::string, std::string>> SharedThumbnailCache::entry_text(
    const std::string& absolute_path, const FileMetadata& file) {
  return {{"Thumb::URI", shared_thumbnail_name(absolute_path).uri},
          {"Thumb::MTime", std::to_string(file.modified_seconds)},
          {"Thumb::Size", std::to_string(file.size)},
          {"Software", "MIRVAL"}};
}

bool SharedThumbnailCache::valid(const std::string& entry, const std::string& absolute_path,
                                 const FileMetadata& file) const {
  std::error_code ec;
  if (!fs::is_regular_file(fs_path(entry), ec)) return false;
  auto texts = images_.png_text(entry);
  if (!texts) return false;
  auto text = [&](const char* key) -> const std::string* {
    auto it = texts->find(key);
    return it == texts->end() ? nullptr : &it->second;
  };
  const std::string* uri = text("Thumb::URI");
  const std::string* mtime = text("Thumb::MTime");
  const std::string* size = text("Thumb::Size");
  // Thumb::Size is optional for other writers; when it is there it counts.
  return uri && *uri == shared_thumbnail_name(absolute_path).uri && mtime &&
         *mtime == std::to_string(file.modified_seconds) &&
         (!size || *size == std::to_string(file.size));
}

std::optional<std::string> SharedThumbnailCache::find(const std::string& absolute_path,
                                                      const FileMetadata& file,
                                                      int standard_size) const {
  std::string entry = entry_path(absolute_path, standard_size);
  if (entry.empty() || !valid(entry, absolute_path, file)) return std::nullopt;
  return entry;
}

bool SharedThumbnailCache::failed(const std::string& absolute_path, const FileMetadata& file) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return false;
  return valid(utf8_text(fs_path(failure_folder()) / name.file_name), absolute_path, file);
}

bool SharedThumbnailCache::write(const std::string& folder_text, const std::string& name,
                                 const std::string& bytes) const {
  const fs::path folder = fs_path(folder_text);
  if (!make_private_folders(folder)) return false;
  const fs::path target = folder / fs_path(name);
  const fs::path temp = folder / fs_path(name + ".mirval-" + random_suffix() + ".tmp");
  std::error_code ec;
  bool written = false;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out) {
      // Private before the first byte goes in.
      fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write,
                      fs::perm_options::replace, ec);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      out.close();
      written = !ec && out.good();
    }
  }
  if (written) {
    fs::rename(temp, target, ec);
    if (!ec) return true;
  }
  fs::remove(temp, ec);
  return false;
}

bool SharedThumbnailCache::store(const std::string& absolute_path, int standard_size,
                                 const std::string& png) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return false;
  return write(folder(standard_size), name.file_name, png);
}

bool SharedThumbnailCache::store_failure(const std::string& absolute_path,
                                         const FileMetadata& file) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return false;
  std::optional<std::string> mark = images_.blank_png(entry_text(absolute_path, file));
  return mark && write(failure_folder(), name.file_name, *mark);
}

void SharedThumbnailCache::remove_stale_temporaries(std::chrono::seconds age) const {
  if (root_.empty()) return;
  std::vector<std::string> folders{failure_folder()};
  for (int size : kStandardSizes) folders.push_back(folder(size));
  const auto now = fs::file_time_type::clock::now();
  for (const std::string& name : folders) {
    std::error_code ec;
    for (fs::directory_iterator it(fs_path(name), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string file = utf8_text(it->path().filename());
      if (file.find(".mirval-") == std::string::npos || !file.ends_with(".tmp")) continue;
      std::error_code time_ec;
      const auto written = fs::last_write_time(it->path(), time_ec);
      if (!time_ec && now - written > age) fs::remove(it->path(), time_ec);
    }
  }
}

void SharedThumbnailCache::remove_entry(const std::string& absolute_path, int standard_size) const {
  std::string entry = entry_path(absolute_path, standard_size);
  std::error_code ec;
  if (!entry.empty()) fs::remove(fs_path(entry), ec);
}

void SharedThumbnailCache::remove(const std::string& absolute_path) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return;
  std::error_code ec;
  for (int size : kStandardSizes) fs::remove(fs_path(folder(size)) / name.file_name, ec);
  fs::remove(fs_path(failure_folder()) / name.file_name, ec);
}

}  // namespace mirval
