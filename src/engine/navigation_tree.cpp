// The navigation pane: quick-access folders, drives, and the subfolders of
// any one folder. Nothing here reads or changes the engine's state.

#include <stdexcept>

#include "engine/folder_entries.h"
#include "engine/mirval_engine.h"
#include "platform/letter_case.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"

namespace mirval {

namespace {

using Json = nlohmann::ordered_json;

Json quick_access_item(const char* id, const std::string& name, const char* icon,
                       const std::string& path) {
  Json item = Json::object();
  item["id"] = id;
  item["name"] = name;
  item["icon"] = icon;
  item["path"] = path;
  return item;
}

// "D:\\Pictures" gives "d_pictures": the path lower-cased, every run of
// other characters than ASCII letters and digits one underscore.
std::string fixed_folder_id(const std::string& path) {
  std::string id;
  for (char c : to_lower(path)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      id += c;
    } else if (!id.empty() && id.back() != '_') {
      id += '_';
    }
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  return id;
}

}  // namespace

Json MirvalEngine::get_system_tree() const {
  const PathStyle style = platform_.style();
  std::optional<std::string> user = home_folder(platform_);
  if (!user) throw std::runtime_error("no user folder: neither USERPROFILE nor HOMEPATH is set");

  std::vector<Json> candidates;
  candidates.push_back(quick_access_item("pictures", "Resimlerim", "camera",
                                         path_text::join(style, *user, "Pictures")));
  candidates.push_back(quick_access_item("desktop", "Masaüstü", "monitor",
                                         path_text::join(style, *user, "Desktop")));
  candidates.push_back(quick_access_item("downloads", "İndirilenler", "download",
                                         path_text::join(style, *user, "Downloads")));
  candidates.push_back(quick_access_item("documents", "Belgelerim", "folder",
                                         path_text::join(style, *user, "Documents")));
  // Each fixed folder that exists goes to the front, so the last one listed
  // by the platform comes first.
  for (const std::string& fixed : platform_.fixed_picture_folders()) {
    if (platform_.exists(absolute(fixed))) {
      candidates.insert(candidates.begin(),
                        quick_access_item(fixed_folder_id(fixed).c_str(), fixed, "camera", fixed));
    }
  }

  Json quick = Json::array();
  for (Json& item : candidates) {
    if (platform_.exists(absolute(item["path"].get_ref<const std::string&>()))) {
      quick.push_back(std::move(item));
    }
  }
  Json drives = Json::array();
  for (const Drive& d : platform_.drives()) {
    Json drive = Json::object();
    drive["name"] = d.name;
    drive["path"] = d.path;
    drive["letter"] = d.letter;
    drives.push_back(std::move(drive));
  }
  Json tree = Json::object();
  tree["quickAccess"] = std::move(quick);
  tree["drives"] = std::move(drives);
  return tree;
}

Json MirvalEngine::get_subdirectories(const std::string& folder_path) const {
  // The pane cannot tell a missing folder, a file, an unreadable folder and
  // one without subfolders apart: each gives no branch to open.
  try {
    const PathStyle style = platform_.style();
    const std::string folder = resolved(folder_path);
    if (platform_.file_metadata(folder).kind != FileKind::folder) return Json::array();
    return folder_entries(style, folder, collect_entries(platform_, folder));
  } catch (const std::exception&) {
    return Json::array();
  }
}

}  // namespace mirval
