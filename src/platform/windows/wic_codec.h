#pragma once

// Pictures through the Windows Imaging Component: a decoder chosen by the
// file's content, the first frame's header, its pixels as 8-bit BGRA, and
// an encoder of a named container. The image library's Windows backend
// builds on this; nothing here knows of orientation tags or EXIF. Every
// failure throws PlatformError with WIC's own text (or ours, for the codes
// that have none under Wine) and the path.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace mirval {

// How the decoder describes the stored pixels.
struct WicPixelInfo {
  int bands = 0;            // colour channels, alpha included
  int bits_per_sample = 8;  // 1, 2, 4, 8, 16 or 32
  bool floating = false;
  bool cmyk = false;
  bool indexed = false;     // a palette picture
};

struct WicHeader {
  int width = 0;
  int height = 0;
  WicPixelInfo pixels;
};

// The containers the encoder writes.
enum class WicContainer { jpeg, png, gif, bmp, tiff };

WicHeader wic_read_header(const std::string& path);

// The first frame as straight BGRA, rows top to bottom.
void wic_decode_bgra(const std::string& path, int& width, int& height,
                     std::vector<std::uint8_t>& bgra);

// Writes `bgra` (width x height, straight alpha) to a new file at `path` in
// `container`: JPEG at quality `jpeg_quality` (0 to 1) without alpha, the
// others with alpha where `keep_alpha` and the container holds one.
void wic_encode_bgra(const std::string& path, WicContainer container, int width, int height,
                     const std::vector<std::uint8_t>& bgra, bool keep_alpha, float jpeg_quality);

}  // namespace mirval
