#pragma once

// The thumbnails of the libvips image library (vips_image_library.cpp calls
// them; libvips is started before). Content decides the loader: JPEG, PNG,
// GIF, TIFF, WebP and HEIF/AVIF through libvips's own, shrunk while they
// load; BMP and ICO through ImageMagick with its coder fixed; nothing else.

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/thumbnailer.h"

namespace mirval {

ThumbnailOutcome vips_thumbnail(const std::string& path, const ThumbnailSpec& wanted);
ThumbnailOutcome vips_thumbnail_of_bytes(const std::string& bytes, const ThumbnailSpec& wanted);
std::optional<std::map<std::string, std::string>> vips_png_text(const std::string& path);
std::optional<std::string> vips_blank_png(
    const std::vector<std::pair<std::string, std::string>>& png_text);

}  // namespace mirval
