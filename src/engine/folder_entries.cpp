#include "engine/folder_entries.h"

#include <algorithm>

#include "platform/letter_case.h"
#include "platform/path_text.h"
#include "platform/temporary_name.h"
#include "previews/image_extensions.h"

namespace mirval {

FileKind entry_kind(const Platform& platform, const std::string& folder, const std::string& name,
                    EntryType type, std::optional<FileMetadata>& metadata) {
  switch (type) {
    case EntryType::folder: return FileKind::folder;
    case EntryType::regular: return FileKind::regular;
    case EntryType::other: return FileKind::other;
    case EntryType::link:
    case EntryType::unknown: break;
  }
  metadata = platform.file_metadata(path_text::join(platform.style(), folder, name));
  return metadata->kind;
}

bool hidden_folder_name(std::string_view name) {
  return !name.empty() && (name.front() == '$' || name.front() == '.');
}

std::vector<FoundFolder> collect_entries(const Platform& platform, const std::string& folder,
                                         const ImageVisitor& on_image) {
  const bool images = static_cast<bool>(on_image);
  std::vector<FoundFolder> folders;
  platform.list_folder(folder, [&](const std::string& name, EntryType type) {
    // A temporary file of ours is half a write, never a picture or a folder
    // of the user's, whatever its kind.
    if (is_temporary_name(name)) return;
    try {
      if (!images) {
        // Only a folder can count, and a hidden one never does: skip what
        // the listing already rules out before asking the platform.
        if (type == EntryType::regular || type == EntryType::other) return;
        if (hidden_folder_name(name)) return;
      }
      std::optional<FileMetadata> metadata;
      const FileKind kind = entry_kind(platform, folder, name, type, metadata);
      if (kind == FileKind::folder) {
        if (!hidden_folder_name(name)) folders.push_back({to_lower(name), name});
        return;
      }
      if (!images || kind != FileKind::regular) return;
      const std::string extension = path_text::name_extension(name);
      if (extension.empty() || !is_supported_extension(to_lower(extension))) return;
      std::string path = path_text::join(platform.style(), folder, name);
      if (!metadata) metadata = platform.file_metadata(path);
      if (metadata->kind != FileKind::regular) return;  // replaced while we looked
      on_image({name, std::move(path), *metadata});
    } catch (const std::exception&) {
      // An entry that cannot be examined is left out; the rest stands.
    }
  });
  return folders;
}

nlohmann::ordered_json reserved_object(std::size_t members) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object.get_ref<nlohmann::ordered_json::object_t&>().reserve(members);
  return object;
}

nlohmann::ordered_json folder_entries(PathStyle style, const std::string& folder,
                                      std::vector<FoundFolder> found) {
  // Lower-cased UTF-8 compared byte by byte is code point order.
  std::stable_sort(found.begin(), found.end(),
                   [](const FoundFolder& a, const FoundFolder& b) { return a.key < b.key; });
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  out.get_ref<nlohmann::ordered_json::array_t&>().reserve(found.size());
  for (FoundFolder& f : found) {
    nlohmann::ordered_json entry = reserved_object(2);
    std::string path = path_text::join(style, folder, f.name);
    entry["name"] = std::move(f.name);
    entry["path"] = std::move(path);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace mirval
