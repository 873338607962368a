#pragma once

// What the folder listing and the subfolder list share: how an entry's kind
// is learnt, which folders are hidden, and the FolderEntry records, sorted
// by lower-cased name.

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

// Sorts `found` by key, stable, and gives the FolderEntry records
// {"name", "path"}, each path `folder` and the name joined.
nlohmann::ordered_json folder_entries(PathStyle style, const std::string& folder,
                                      std::vector<FoundFolder> found);

}  // namespace mirval
