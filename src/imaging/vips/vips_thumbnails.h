#pragma once

// What the libvips image library's parts share (vips_image_library.cpp and
// vips_thumbnails.cpp; libvips is started before any of it is called).
// Content decides the loader: JPEG, PNG, GIF, TIFF, WebP and HEIF/AVIF
// through libvips's own, reading the open file's descriptor; BMP and ICO
// through ImageMagick with its coder fixed; nothing else.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vips/vips8>

#include "imaging/picture_format.h"
#include "imaging/pixel_budget.h"
#include "imaging/thumbnailer.h"

namespace mirval {

// A libvips source reading `file` from its first byte.
vips::VSource vips_source_of(const ReadableFile& file);

// Opens the picture with its own format's loader, reading its header only;
// pixels are read when asked for. With `whole`, they are read in one pass,
// and a truncated file fails rather than being filled out with grey.
vips::VImage vips_load(const OpenPicture& picture, bool whole);

// The stored pixels' size as a loaded picture tells it.
PixelHeader vips_pixel_header(const vips::VImage& image);

// libvips's error text, without the line ends it puts between messages.
std::string vips_text(const vips::VError& e);

ThumbnailOutcome vips_thumbnail(const std::string& path, const ThumbnailSpec& wanted,
                                std::uint64_t memory_limit);
ThumbnailOutcome vips_thumbnail_of_bytes(const std::string& bytes, const ThumbnailSpec& wanted,
                                         std::uint64_t memory_limit);
std::optional<std::map<std::string, std::string>> vips_png_text(const std::string& path);
std::optional<std::string> vips_blank_png(
    const std::vector<std::pair<std::string, std::string>>& png_text);

}  // namespace mirval
