#include "platform/temporary_name.h"

#include <random>
#include <vector>

#include "platform/path_text.h"

namespace mirval {

namespace {

constexpr std::string_view kLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view kMark = ".mirval-tmp-";
constexpr std::size_t kTagLength = 6;

bool is_tag_letter(char c) { return kLetters.find(c) != std::string_view::npos; }

}  // namespace

std::string temporary_name_beside(PathStyle style, const std::string& path) {
  thread_local std::mt19937_64 random{std::random_device{}()};
  auto [folder, name] = path_text::split_folder_and_name(style, path);
  const std::string ext = path_text::path_extension(style, name);
  const std::string stem = name.substr(0, name.size() - ext.size());
  std::string tag;
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  for (std::size_t i = 0; i < kTagLength; ++i) tag += kLetters[pick(random)];
  std::string file = "." + stem + std::string(kMark) + tag + ext;
  return folder.empty() ? file : path_text::join(style, folder, file);
}

bool is_temporary_name(std::string_view file_name) {
  if (file_name.size() < 1 + kMark.size() + kTagLength || file_name.front() != '.') return false;
  // The mark is the last one in the name: a stem may hold the mark itself.
  const std::size_t mark = file_name.rfind(kMark);
  if (mark == std::string_view::npos || mark == 0) return false;
  const std::size_t tag = mark + kMark.size();
  if (file_name.size() < tag + kTagLength) return false;
  for (std::size_t i = tag; i < tag + kTagLength; ++i) {
    if (!is_tag_letter(file_name[i])) return false;
  }
  // Then the extension kept from the file: nothing, or a dot and a name
  // part without another dot (an extension never holds a separator).
  std::string_view ext = file_name.substr(tag + kTagLength);
  if (ext.empty()) return true;
  return ext.front() == '.' && ext.find('.', 1) == std::string_view::npos &&
         ext.find_first_of("/\\") == std::string_view::npos;
}

std::size_t remove_stale_temporaries(Platform& platform, const std::string& folder,
                                     std::chrono::system_clock::time_point older_than) {
  using namespace std::chrono;
  const auto limit = duration_cast<nanoseconds>(older_than.time_since_epoch());
  const std::int64_t limit_seconds = floor<seconds>(limit).count();
  const auto limit_nanoseconds =
      static_cast<std::uint32_t>((limit - floor<seconds>(limit)).count());
  std::vector<std::string> names;
  try {
    // The listing's own types, links not followed: a link is never taken
    // for the file it names.
    platform.list_folder(folder, [&](const std::string& name, EntryType type) {
      if (type == EntryType::regular && is_temporary_name(name)) names.push_back(name);
    });
  } catch (const PlatformError&) {
    return 0;
  }
  std::size_t removed = 0;
  for (const std::string& name : names) {
    const std::string path = path_text::join(platform.style(), folder, name);
    try {
      // Looked at again: it may have been replaced since it was listed.
      if (platform.is_link(path)) continue;
      const FileMetadata file = platform.file_metadata(path);
      if (file.kind != FileKind::regular) continue;
      const bool older =
          file.modified_seconds < limit_seconds ||
          (file.modified_seconds == limit_seconds && file.modified_nanoseconds < limit_nanoseconds);
      if (older && platform.remove_file(path).ok) ++removed;
    } catch (const PlatformError&) {
    }
  }
  return removed;
}

}  // namespace mirval
