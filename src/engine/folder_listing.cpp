// The main view of a folder: its images, its visible subfolders, totals and
// the parent. The folder is walked once (collect_entries, at most one
// metadata call per entry), the images sorted, and the reply built.

#include <algorithm>
#include <stdexcept>

#include "engine/folder_entries.h"
#include "engine/formatting.h"
#include "engine/mirval_engine.h"
#include "platform/letter_case.h"
#include "platform/local_time.h"
#include "platform/path_text.h"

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

// The sort value the settings keep: the order's own name, so that any
// other value (a long text, a deep object) is stored as the default.
const char* order_name(ImageOrder order) {
  switch (order) {
    case ImageOrder::name: return "name";
    case ImageOrder::size: return "size";
    case ImageOrder::date: break;
  }
  return "date";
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

struct FolderWalk {
  std::vector<FoundImage> images;  // in the order listed
  std::vector<FoundFolder> subfolders;
};

// The images and visible subfolders of `folder`. An image whose time the
// host cannot show is left out. Throws when the folder cannot be read.
FolderWalk walk_folder(const Platform& platform, const std::string& folder, ImageOrder order) {
  FolderWalk walk;
  walk.subfolders = collect_entries(platform, folder, [&](FoundFile file) {
    const FileMetadata& metadata = file.metadata;
    std::optional<std::string> text = local_time_text(metadata.modified_seconds, TimeText::minutes);
    if (!text) return;
    FoundImage image;
    image.path = std::move(file.path);
    image.size = metadata.size;
    image.modified = static_cast<double>(metadata.modified_seconds) +
                     static_cast<double>(metadata.modified_nanoseconds) * 1e-9;
    image.modified_text = std::move(*text);
    if (order == ImageOrder::name) image.key = to_lower(file.name);
    image.name = std::move(file.name);
    walk.images.push_back(std::move(image));
  });
  return walk;
}

// The FolderListing of a walk whose images are sorted already.
Json listing_reply(PathStyle style, const std::string& folder, FolderWalk walk) {
  std::uint64_t total_size = 0;
  Json image_list = Json::array();
  image_list.get_ref<Json::array_t&>().reserve(walk.images.size());
  for (FoundImage& image : walk.images) {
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
  const std::size_t image_count = walk.images.size();
  const std::size_t subfolder_count = walk.subfolders.size();
  std::vector<FoundImage>().swap(walk.images);

  std::string parent = path_text::parent(style, folder);
  Json listing = reserved_object(7);
  listing["folder"] = folder;
  listing["parentFolder"] = parent == folder ? std::string() : std::move(parent);
  listing["images"] = std::move(image_list);
  listing["subdirs"] = folder_entries(style, folder, std::move(walk.subfolders));
  listing["totalImages"] = image_count;
  listing["totalSubdirs"] = subfolder_count;
  listing["totalSizeFormatted"] = _format_size(total_size);
  return listing;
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

  current_folder_ = folder;

  const ImageOrder order = image_order(sort_by);
  FolderWalk walk;
  try {
    walk = walk_folder(platform_, folder, order);
  } catch (const std::exception& e) {
    return error_form(e.what(), current_folder_);
  }
  sort_images(walk.images, order);

  // Only a complete listing is remembered, so last_folder always names a
  // folder that was listed in full; the order as the program knows it.
  settings_.set("last_folder", current_folder_);
  settings_.set("sort_by", order_name(order));
  settings_.save();

  if (services_.observer) {
    std::vector<std::string_view> paths;
    paths.reserve(walk.images.size());
    for (const FoundImage& image : walk.images) paths.emplace_back(image.path);
    services_.observer->folder_listed(current_folder_, paths);
  }

  return listing_reply(style, current_folder_, std::move(walk));
}

}  // namespace mirval
