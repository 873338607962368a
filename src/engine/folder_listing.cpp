// The main view of a folder: its images, its visible subfolders, totals and
// the parent. The folder is walked once (collect_entries, at most one
// metadata call per entry), the images sorted, and the reply built.

#include <algorithm>
#include <stdexcept>

#include "engine/folder_entries.h"
#include "engine/formatting.h"
#include "engine/mirval_engine.h"
#include "json/json_text.h"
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

// One image as the walk found it, held compactly: a listing may hold
// 100,000 of them while its reply is written. The path is the folder and
// the name joined when the reply is written.
struct FoundImage {
  std::string key;  // the name lower-cased, kept only for the name order
  std::string name;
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

// The FolderListing of a walk whose images are sorted already, written as
// reply text member by member: a tree of 100,000 ordered objects would take
// about three times the text's size.
std::string listing_text(PathStyle style, const std::string& folder, FolderWalk walk) {
  std::uint64_t total_size = 0;
  std::size_t estimate = 256 + walk.subfolders.size() * (folder.size() + 64);
  for (const FoundImage& image : walk.images) {
    total_size += image.size;
    estimate += 150 + folder.size() + 2 * image.name.size();
  }
  std::string text;
  text.reserve(estimate);
  ReplyWriter out(text);
  std::string parent = path_text::parent(style, folder);
  out.begin_object();
  out.key("folder");
  out.value(folder);
  out.key("parentFolder");
  out.value(parent == folder ? std::string_view() : std::string_view(parent));
  out.key("images");
  out.begin_array();
  for (const FoundImage& image : walk.images) {
    out.begin_object();
    out.key("path");
    out.value(path_text::join(style, folder, image.name));
    out.key("name");
    out.value(image.name);
    out.key("size");
    out.value(image.size);
    out.key("sizeFormatted");
    out.value(_format_size(image.size));
    out.key("modified");
    out.value(image.modified);
    out.key("modifiedFormatted");
    out.value(image.modified_text);
    out.end_object();
  }
  out.end_array();
  const std::size_t image_count = walk.images.size();
  const std::size_t subfolder_count = walk.subfolders.size();
  std::vector<FoundImage>().swap(walk.images);
  out.key("subdirs");
  out.value(folder_entries(style, folder, std::move(walk.subfolders)));
  out.key("totalImages");
  out.value(static_cast<std::uint64_t>(image_count));
  out.key("totalSubdirs");
  out.value(static_cast<std::uint64_t>(subfolder_count));
  out.key("totalSizeFormatted");
  out.value(_format_size(total_size));
  out.end_object();
  return text;
}

}  // namespace

Json MirvalEngine::load_folder_images(const Json& folder_path, const Json& sort_by) {
  return parse_json(load_folder_images_text(folder_path, sort_by));
}

std::string MirvalEngine::load_folder_images_text(const Json& folder_path, const Json& sort_by) {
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
  if (target.kind != FileKind::folder)
    return reply_json_text(error_form("Klasör bulunamadı", folder));

  current_folder_ = folder;

  const ImageOrder order = image_order(sort_by);
  FolderWalk walk;
  try {
    walk = walk_folder(platform_, folder, order);
  } catch (const std::exception& e) {
    return reply_json_text(error_form(e.what(), current_folder_));
  }
  sort_images(walk.images, order);

  // Only a complete listing is remembered, so last_folder always names a
  // folder that was listed in full; the order as the program knows it.
  settings_.set("last_folder", current_folder_);
  settings_.set("sort_by", order_name(order));
  settings_.save();

  if (services_.observer) {
    std::vector<std::string_view> names;
    names.reserve(walk.images.size());
    for (const FoundImage& image : walk.images) names.emplace_back(image.name);
    services_.observer->folder_listed(current_folder_, names);
  }

  return listing_text(style, current_folder_, std::move(walk));
}

}  // namespace mirval
