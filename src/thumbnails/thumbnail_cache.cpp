#include "thumbnails/thumbnail_cache.h"

#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/path_text.h"
#include "platform/shared_thumbnail_name.h"
#include "platform/temporary_name.h"
#include "platform/utf8_text.h"

#ifndef MIRVAL_VERSION
#define MIRVAL_VERSION "0"
#endif

namespace mirval {

namespace {

const char* folder_name(int standard_size) {
  switch (standard_size) {
    case 128: return "normal";
    case 256: return "large";
    case 512: return "x-large";
    default: return "xx-large";
  }
}

// Our own keys beside the standard ones: the standard MTime has whole
// seconds, and a file replaced by a rename keeps neither time nor size
// apart from its predecessor when both are alike.
constexpr const char* kMTimeNsKey = "X-MIRVAL::MTimeNs";
constexpr const char* kFileIdKey = "X-MIRVAL::FileId";

std::string modified_nanoseconds_text(const FileMetadata& file) {
  constexpr std::int64_t kBillion = 1000000000;
  const std::int64_t seconds = file.modified_seconds;
  if (seconds > std::numeric_limits<std::int64_t>::min() / kBillion &&
      seconds < std::numeric_limits<std::int64_t>::max() / kBillion) {
    return std::to_string(seconds * kBillion + file.modified_nanoseconds);
  }
  // Beyond what 64 bits of nanoseconds hold (before 1678, after 2262).
  const std::string nanoseconds = std::to_string(file.modified_nanoseconds);
  return std::to_string(seconds) + "." + std::string(9 - nanoseconds.size(), '0') + nanoseconds;
}

// Whether what is at `path` is a regular file, not a link to one; false
// also when it cannot be told.
bool is_regular(const Platform& platform, const std::string& path) {
  try {
    return !platform.is_link(path) && platform.file_metadata(path).kind == FileKind::regular;
  } catch (const PlatformError&) {
    return false;
  }
}

}  // namespace

SharedThumbnailCache::SharedThumbnailCache(Platform& platform, std::string root,
                                           Thumbnailer& images)
    : platform_(platform), root_(std::move(root)), images_(images) {}

std::string SharedThumbnailCache::default_root(const Platform& platform) {
  if (platform.style() == PathStyle::windows) {
    // Windows has no shared cache in this form: ours is the user's own,
    // under the local (not roaming) application data folder.
    std::optional<std::string> local = platform.get_env("LOCALAPPDATA");
    if (!local || !path_text::is_absolute(PathStyle::windows, *local)) return {};
    return path_text::join(PathStyle::windows,
                           path_text::join(PathStyle::windows, *local, "MIRVAL"), "thumbnails");
  }
  // An XDG variable that is not absolute is to be ignored.
  std::optional<std::string> xdg = platform.get_env("XDG_CACHE_HOME");
  if (xdg && !xdg->empty() && fs_path(*xdg).is_absolute())
    return utf8_text(fs_path(*xdg) / "thumbnails");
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
          {kMTimeNsKey, modified_nanoseconds_text(file)},
          {kFileIdKey, std::to_string(file.file_id)},
          {"Software", "MIRVAL"}};
}

bool SharedThumbnailCache::valid(const std::string& entry, const std::string& absolute_path,
                                 const FileMetadata& file) const {
  if (!is_regular(platform_, entry)) return false;
  auto texts = images_.png_text(entry);
  if (!texts) return false;
  auto text = [&](const char* key) -> const std::string* {
    auto it = texts->find(key);
    return it == texts->end() ? nullptr : &it->second;
  };
  const std::string* uri = text("Thumb::URI");
  const std::string* mtime = text("Thumb::MTime");
  const std::string* size = text("Thumb::Size");
  const std::string* nanoseconds = text(kMTimeNsKey);
  const std::string* file_id = text(kFileIdKey);
  // Thumb::Size is optional for other writers, and our own keys are ours
  // alone; each counts where it is there.
  return uri && *uri == shared_thumbnail_name(absolute_path).uri && mtime &&
         *mtime == std::to_string(file.modified_seconds) &&
         (!size || *size == std::to_string(file.size)) &&
         (!nanoseconds || *nanoseconds == modified_nanoseconds_text(file)) &&
         (!file_id || *file_id == std::to_string(file.file_id));
}

std::optional<std::string> SharedThumbnailCache::find(const std::string& absolute_path,
                                                      const FileMetadata& file,
                                                      int standard_size) const {
  std::string entry = entry_path(absolute_path, standard_size);
  if (entry.empty() || !valid(entry, absolute_path, file)) return std::nullopt;
  return entry;
}

bool SharedThumbnailCache::failed(const std::string& absolute_path,
                                  const FileMetadata& file) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return false;
  return valid(utf8_text(fs_path(failure_folder()) / name.file_name), absolute_path, file);
}

bool SharedThumbnailCache::prepare_folders(const std::vector<std::string>& folders) const {
  for (const std::string& folder : folders) {
    if (!platform_.make_private_folder(folder).ok) return false;
  }
  return true;
}

bool SharedThumbnailCache::write(const std::vector<std::string>& folders, const std::string& name,
                                 const std::string& bytes) const {
  // Each folder from the root down is made (or made again) 0700 and must be
  // no link, so nothing is written through one into another place.
  if (!prepare_folders(folders)) return false;
  const std::string entry = utf8_text(fs_path(folders.back()) / fs_path(name));
  // The file is replaced anew, never written through a link at its name:
  // the link goes (itself alone), the entry takes its place.
  if (platform_.is_link(entry) && !platform_.remove_file(entry).ok) return false;
  // A cache is no reason to wait for the disk.
  const Status written =
      platform_.replace_file(entry,
                             [&bytes](const std::string& temp) -> Status {
                               std::ofstream out(fs_path(temp), std::ios::binary | std::ios::trunc);
                               out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                               out.close();
                               if (!out)
                                 return Status::failure("the thumbnail could not be written", temp);
                               return Status::success();
                             },
                             {.durable = false, .private_file = true});
  return written.ok;
}

bool SharedThumbnailCache::store(const std::string& absolute_path, int standard_size,
                                 const std::string& png) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return false;
  return write({root_, folder(standard_size)}, name.file_name, png);
}

bool SharedThumbnailCache::store_failure(const std::string& absolute_path,
                                         const FileMetadata& file) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return false;
  std::optional<std::string> mark = images_.blank_png(entry_text(absolute_path, file));
  return mark && write({root_, utf8_text(fs_path(root_) / "fail"), failure_folder()},
                       name.file_name, *mark);
}

void SharedThumbnailCache::remove_failure(const std::string& absolute_path) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return;
  platform_.remove_file(utf8_text(fs_path(failure_folder()) / name.file_name));
}

void SharedThumbnailCache::remove_stale_temporaries(std::chrono::seconds age) const {
  remove_temporaries_older_than(std::chrono::system_clock::now() - age);
}

void SharedThumbnailCache::remove_temporaries_older_than(
    std::chrono::system_clock::time_point older_than) const {
  if (root_.empty()) return;
  std::vector<std::string> folders{failure_folder()};
  for (int size : kStandardSizes) folders.push_back(folder(size));
  // A size never made has no folder, and that folder is passed over.
  for (const std::string& name : folders)
    mirval::remove_stale_temporaries(platform_, name, older_than);
}

void SharedThumbnailCache::remove_entry(const std::string& absolute_path, int standard_size) const {
  std::string entry = entry_path(absolute_path, standard_size);
  if (!entry.empty()) platform_.remove_file(entry);  // none there is no failure of ours
}

void SharedThumbnailCache::remove(const std::string& absolute_path) const {
  SharedThumbnailName name = shared_thumbnail_name(absolute_path);
  if (root_.empty() || name.file_name.empty()) return;
  for (int size : kStandardSizes)
    platform_.remove_file(utf8_text(fs_path(folder(size)) / name.file_name));
  platform_.remove_file(utf8_text(fs_path(failure_folder()) / name.file_name));
}

}  // namespace mirval
