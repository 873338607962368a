// The details panel: what the file system and the image library tell of one path.

#include <optional>
#include <stdexcept>

#include "engine/formatting.h"
#include "engine/mirval_engine.h"
#include "platform/letter_case.h"
#include "platform/local_time.h"
#include "platform/path_text.h"
#include "previews/image_extensions.h"

namespace mirval {

namespace {

using Json = nlohmann::ordered_json;

// The two texts that replace what the image library and the extension gave, once the extension
// belongs to a vector family.
struct FamilyTexts {
  std::string format;
  std::string color_mode;
};

// `ext` is lower case, with its dot.
FamilyTexts family_texts(VectorFamily family, std::string_view ext) {
  // Drops the dot, so ".dwg" becomes "DWG" and the format "AutoCAD DWG". An empty `ext` would make
  // substr throw.
  const std::string letters = to_upper(ext.substr(1));
  switch (family) {
    case VectorFamily::cad: return {"AutoCAD " + letters, "Vektörel CAD Çizimi"};
    case VectorFamily::corel: return {"CorelDraw " + letters, "Vektörel Çizim"};
    case VectorFamily::postscript: return {"Vektör " + letters, "PostScript / Vektör"};
    case VectorFamily::svg:
    // The one caller rules out `none` beforehand, so the text below is SVG's.
    case VectorFamily::none: break;
  }
  return {"SVG Vektör", "Scalable Vector Graphics"};
}

// width x height / 1,000,000 to the nearest hundredth, halfway to even, on
// the exact quotient; the integer 0 without a size.
Json megapixels(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Both sides are widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit
  // int holds.
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  std::uint64_t hundredths = pixels / 10000;
  const std::uint64_t rest = pixels % 10000;
  // 350 x 100 is 35,000 pixels: 3 hundredths and a rest of 5000, so the odd 3 goes up to 0.04. 250
  // x 100 has the same rest, but its even 2 stays 0.02.
  if (rest > 5000 || (rest == 5000 && hundredths % 2 == 1)) ++hundredths;
  // The quotient of two exact integers, correctly rounded: the double that
  // "12.34" reads as.
  return static_cast<double>(hundredths) / 100.0;
}

}  // namespace

std::string MirvalEngine::on_disk(const std::string& path) const {
  // Returned early so that an empty path is not joined to the current directory and taken for that
  // folder.
  if (path.empty()) return path;
  return path_text::join(platform_.style(), platform_.current_directory(), path);
}

Json MirvalEngine::get_image_details(const Json& file_path) const {
  if (!file_path.is_string()) {
    throw std::invalid_argument("the file path is not text but " +
                                std::string(file_path.type_name()));
  }
  const PathStyle style = platform_.style();
  // `path` is the form the reply shows and takes its name and folder from; `disk_path` is the one
  // the file system and the image library read.
  const std::string path = path_text::details_form(style, file_path.get_ref<const std::string&>());
  const std::string disk_path = on_disk(path);

  const FileMetadata metadata = platform_.file_metadata(disk_path);
  // Only absence is answered here; other failures leave file_metadata as exceptions. A folder
  // passes too, since the kind is not tested further.
  if (metadata.kind == FileKind::missing) {
    Json missing = Json::object();
    missing["error"] = "Dosya bulunamadı";
    return missing;
  }
  std::optional<std::string> modified =
      local_time_text(metadata.modified_seconds, TimeText::seconds);
  if (!modified) {
    throw std::runtime_error("the modification time cannot be shown in local time: '" + path + "'");
  }

  auto [name, directory] = path_text::details_name_and_folder(style, path);
  const std::string ext = path_text::name_extension(name);
  int width = 0, height = 0;
  // A first answer from the name alone, "photo.jpg" giving "JPG", which stands if the library
  // cannot open the file or names no format.
  std::string format = ext.empty() ? std::string() : to_upper(std::string_view(ext).substr(1));
  std::string color_mode;
  Json exif = Json::object();

  // The library looks at the content, whatever the name says.
  const ImageProbe probe = images_.probe(disk_path);
  // When the probe fails, width and height stay 0, megapixels() gives 0, and the colour mode and
  // EXIF stay empty.
  if (probe.opened) {
    width = probe.width;
    height = probe.height;
    color_mode = probe.pixel_mode;
    if (!probe.format.empty()) format = probe.format;
    for (const auto& [tag, value] : probe.exif) exif[tag] = value;
  }
  const std::string lowered = to_lower(ext);
  // Comes after the probe so that the family's fixed texts win even when the library opened the
  // file. The pixel size and EXIF tags it found are kept.
  if (const VectorFamily family = vector_family(lowered); family != VectorFamily::none) {
    FamilyTexts texts = family_texts(family, lowered);
    format = std::move(texts.format);
    color_mode = std::move(texts.color_mode);
  }

  // An ordered object writes its keys in the order they are set here.
  Json details = Json::object();
  details["path"] = path;
  details["name"] = name;
  details["directory"] = directory;
  details["sizeBytes"] = metadata.size;
  details["sizeFormatted"] = _format_size(metadata.size);
  details["modified"] = *modified;
  details["width"] = width;
  details["height"] = height;
  details["megapixels"] = megapixels(width, height);
  details["format"] = format;
  details["colorMode"] = color_mode;
  details["exif"] = std::move(exif);
  return details;
}

}  // namespace mirval
