#pragma once

// Pictures through the Windows Imaging Component: a decoder chosen by the
// file's content, the first frame's header, its pixels as 8-bit BGRA, and
// an encoder of a named container. The image library's Windows backend
// builds on this; nothing here knows of orientation tags or EXIF. Every
// failure throws PlatformError with WIC's own text (or ours, for the codes
// that have none under Wine) and the path.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace mirval {

// How the decoder describes the stored pixels.
struct WicPixelInfo {
  int bands = 0;            // colour channels, alpha included
  int bits_per_sample = 8;  // 1, 2, 4, 8, 16 or 32
  bool floating = false;
  bool cmyk = false;
  bool indexed = false;  // a palette picture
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

// Text chunks of a PNG file (key, text), in order.
using WicPngTexts = std::vector<std::pair<std::string, std::string>>;

// The first frame of a picture, shrunk by WIC's scaler (fant) to fit a
// box of `longest_side` on both sides, never enlarged, as straight BGRA.
struct WicFitted {
  int width = 0;
  int height = 0;
  bool alpha = false;  // some pixel is not fully opaque
  std::vector<std::uint8_t> bgra;
};

// From the file at `path`, or from a picture held in memory; `what` names
// the picture in failure texts. The decoder is chosen by content.
WicFitted wic_decode_fitted(const std::string& path, int longest_side);
WicFitted wic_decode_fitted_bytes(const std::string& bytes, int longest_side,
                                  const std::string& what);

// The picture encoded in memory: PNG (32-bit BGRA where `keep_alpha`, else
// 24-bit BGR) carrying `png_text` as tEXt chunks, or JPEG at `jpeg_quality`.
std::string wic_encode_bgra_bytes(WicContainer container, int width, int height,
                                  const std::vector<std::uint8_t>& bgra, bool keep_alpha,
                                  float jpeg_quality, const WicPngTexts& png_text);

// The tEXt chunks of the PNG file at `path`, read by WIC's PNG decoder
// without decoding pixels; nullopt when WIC cannot open it as a PNG.
std::optional<WicPngTexts> wic_png_text(const std::string& path);

}  // namespace mirval
