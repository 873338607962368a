#pragma once

// What the folder listing and the subfolder list share: the walk over a
// folder's entries that tells folders from files, which folders are hidden,
// and the FolderEntry records, sorted by lower-cased name.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"

namespace mirval {

// The kind of what the entry `name` of `folder` names, links followed. The
// platform is asked only for links and entries whose type the listing did
// not report; its answer is then left in `metadata`. Throws what the
// platform throws.
FileKind entry_kind(const Platform& platform, const std::string& folder, const std::string& name,
                    EntryType type, std::optional<FileMetadata>& metadata);

// Folders whose name begins with "$" or "." are system or hidden ones and
// are never shown (files are not filtered by name).
bool hidden_folder_name(std::string_view name);

// An empty JSON object with room for `members`. Without it an ordered
// object grows by copying its members (their keys are const), and a listing
// would copy its whole image list as its later keys go in.
nlohmann::ordered_json reserved_object(std::size_t members);

struct FoundFolder {
  std::string key;   // the name lower-cased, the sort key
  std::string name;  // as the folder lists it
};

struct FoundFile {
  std::string name;       // as the folder lists it
  std::string path;       // the folder and the name joined
  FileMetadata metadata;  // of a regular file, links followed
};

// Takes one regular file with an image's extension. What it throws leaves
// that file out, as an entry that cannot be examined.
using ImageVisitor = std::function<void(FoundFile file)>;

// One pass over the entries of `folder`: gives its visible subfolders in the
// order listed, and hands each image to `on_image` as it comes (none when
// `on_image` is empty, so only folders are looked for). An entry with the
// name of one of our temporary files (platform/temporary_name.h) is never
// either, though files whose names begin with "." are listed otherwise.
// At most one metadata call per entry: folders that the listing reports as
// such cost none, nor do plain files whose extension is no image's; when
// only folders are looked for, no plain file and no entry with a hidden
// folder's name costs one either. An entry that cannot be examined is left out and the rest stands.
// Throws what the platform's listing throws, when the folder cannot be
// opened or its listing breaks off.
std::vector<FoundFolder> collect_entries(const Platform& platform, const std::string& folder,
                                         const ImageVisitor& on_image = {});

// Sorts `found` by key, stable, and gives the FolderEntry records
// {"name", "path"}, each path `folder` and the name joined.
nlohmann::ordered_json folder_entries(PathStyle style, const std::string& folder,
                                      std::vector<FoundFolder> found);

}  // namespace mirval
