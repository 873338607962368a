// The main view of a folder: its images, its visible subfolders, totals and
// the parent. One pass over the folder's entries and at most one metadata
// call per entry: plain files whose extension is no image's, and folders
// that the listing reports as such, cost none.

#include <algorithm>
#include <stdexcept>

#include "engine/folder_entries.h"
#include "engine/image_extensions.h"
#include "engine/mirval_engine.h"
#include "platform/letter_case.h"
#include "platform/local_time.h"
#include "platform/path_text.h"
#include "service/thumbnail_service.h"

namespace mirval {

namespace {

using Json = nlohmann::ordered_json;

enum class ImageOrder { date, name, size };

// Exact comparison: "Name", "SIZE", "" or a number all mean the date.
ImageOrder image_order(const Json& sort_by) {
  if (sort_by.is_string()) {
    const std::string& s = sort_by.get_ref<const std::string&>();
    if (s == "name") return ImageOrder::name;
    if (s == "size") return ImageOrder::size;
  }
  return ImageOrder::date;
}

struct FoundImage {
  std::string key;  // the name lower-cased, kept only for the name order
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  double modified = 0;
  std::string modified_text;
};

void sort_images(std::vector<FoundImage>& images, ImageOrder order) {
  // Stable in every order: equal keys keep the order the folder listed them
  // in, also in the two descending orders.
  switch (order) {
    case ImageOrder::name:
      std::stable_sort(images.begin(), images.end(),
                       [](const FoundImage& a, const FoundImage& b) { return a.key < b.key; });
      break;
    case ImageOrder::size:
      std::stable_sort(images.begin(), images.end(),
                       [](const FoundImage& a, const FoundImage& b) { return a.size > b.size; });
      break;
    case ImageOrder::date:
      std::stable_sort(images.begin(), images.end(), [](const FoundImage& a, const FoundImage& b) {
        return a.modified > b.modified;
      });
      break;
  }
}

Json error_form(const std::string& error, const std::string& folder) {
  Json reply = reserved_object(4);
  reply["error"] = error;
  reply["folder"] = folder;
  reply["images"] = Json::array();
  reply["subdirs"] = Json::array();
  return reply;
}

}  // namespace

Json MirvalEngine::load_folder_images(const Json& folder_path, const Json& sort_by) {
  const PathStyle style = platform_.style();
  if (!folder_path.is_string()) {
    throw std::invalid_argument("the folder path is not text but " +
                                std::string(folder_path.type_name()));
  }
  std::string folder = resolved(folder_path.get_ref<const std::string&>());

  // A file stands for the folder that holds it. Failures of these two tests
  // other than absence are not the listing's to answer.
  FileMetadata target = platform_.file_metadata(folder);
  if (target.kind == FileKind::regular) {
    folder = path_text::parent(style, folder);
    target = platform_.file_metadata(folder);
  }
  if (target.kind != FileKind::folder) return error_form("Klasör bulunamadı", folder);

  current_folder = folder;

  const ImageOrder order = image_order(sort_by);
  std::vector<FoundImage> images;
  std::vector<FoundFolder> subfolders;
  try {
    platform_.list_folder(folder, [&](const std::string& name, EntryType type) {
      try {
        std::optional<FileMetadata> metadata;
        const FileKind kind = entry_kind(platform_, folder, name, type, metadata);
        if (kind == FileKind::folder) {
          if (!hidden_folder_name(name)) subfolders.push_back({to_lower(name), name});
          return;
        }
        if (kind != FileKind::regular) return;
        const std::string extension = path_text::name_extension(name);
        if (extension.empty() || !is_supported_extension(to_lower(extension))) return;
        FoundImage image;
        image.path = path_text::join(style, folder, name);
        if (!metadata) metadata = platform_.file_metadata(image.path);
        if (metadata->kind != FileKind::regular) return;  // replaced while we looked
        std::optional<std::string> text = local_time_text(metadata->modified_seconds, TimeText::minutes);
        if (!text) return;
        image.size = metadata->size;
        image.modified = static_cast<double>(metadata->modified_seconds) +
                         static_cast<double>(metadata->modified_nanoseconds) * 1e-9;
        image.modified_text = std::move(*text);
        if (order == ImageOrder::name) image.key = to_lower(name);
        image.name = name;
        images.push_back(std::move(image));
      } catch (const std::exception&) {
        // An entry that cannot be examined is left out; the rest stands.
      }
    });
  } catch (const std::exception& e) {
    return error_form(e.what(), current_folder);
  }

  sort_images(images, order);

  // Only a complete listing is remembered, so last_folder always names a
  // folder that was listed in full.
  config["last_folder"] = current_folder;
  config["sort_by"] = sort_by;
  _save_config();

  if (services_.thumbnails) {
    std::vector<std::string> paths;
    paths.reserve(std::min(images.size(), ThumbnailService::kMakeAheadLimit));
    for (const FoundImage& image : images) {
      if (paths.size() == ThumbnailService::kMakeAheadLimit) break;
      paths.push_back(image.path);
    }
    services_.thumbnails->folder_listed(paths);
  }

  std::uint64_t total_size = 0;
  Json image_list = Json::array();
  image_list.get_ref<Json::array_t&>().reserve(images.size());
  for (FoundImage& image : images) {
    total_size += image.size;
    Json entry = reserved_object(6);
    entry["path"] = std::move(image.path);
    entry["name"] = std::move(image.name);
    entry["size"] = image.size;
    entry["sizeFormatted"] = _format_size(image.size);
    entry["modified"] = image.modified;
    entry["modifiedFormatted"] = std::move(image.modified_text);
    image_list.push_back(std::move(entry));
  }
  const std::size_t image_count = images.size();
  const std::size_t subfolder_count = subfolders.size();
  std::vector<FoundImage>().swap(images);

  std::string parent = path_text::parent(style, current_folder);
  Json listing = reserved_object(7);
  listing["folder"] = current_folder;
  listing["parentFolder"] = parent == current_folder ? std::string() : std::move(parent);
  listing["images"] = std::move(image_list);
  listing["subdirs"] = folder_entries(style, current_folder, std::move(subfolders));
  listing["totalImages"] = image_count;
  listing["totalSubdirs"] = subfolder_count;
  listing["totalSizeFormatted"] = _format_size(total_size);
  return listing;
}

}  // namespace mirval
