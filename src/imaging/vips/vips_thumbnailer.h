#pragma once

// The libvips thumbnailer. Content decides the loader: JPEG, PNG, GIF, TIFF,
// WebP and HEIF/AVIF through libvips's own loaders, BMP and ICO through
// ImageMagick only when the first bytes say BMP or ICO; nothing else (SVG,
// PDF, PostScript, or any other format ImageMagick would take) is opened.

#include "imaging/thumbnails.h"

namespace mirval {

// The process's one libvips thumbnailer, started on first use.
Thumbnailer& vips_thumbnailer();

}  // namespace mirval
