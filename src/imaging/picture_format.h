#pragma once

// The raster formats the program opens, told by our own look at a file's
// first bytes, never by its name nor by a decoder's own guess (one decoder
// names an icon that holds a PNG "PNG"). Pure byte rules, the same for
// every image-library backend.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace mirval {

enum class PictureFormat { unknown, jpeg, png, gif, bmp, tiff, webp, ico, avif, heif };

// Enough leading bytes for picture_format(): every signature lies in them.
inline constexpr std::size_t kFormatHeadSize = 64;

// The format whose signature `head` (the file's first bytes, fewer when the
// file is shorter) begins with; `unknown` for anything else, vector content
// (SVG, PDF, PostScript) among it.
PictureFormat picture_format(std::string_view head);

// "JPEG", "PNG", "GIF", "BMP", "TIFF", "WEBP", "ICO", "AVIF", "HEIF"; "" for unknown.
std::string_view picture_format_name(PictureFormat format);

// What only a file's own header tells: decoders hand palette pictures over
// as plain colour, and bilevel ones as 8-bit grey; and how much of the
// picture a decoder holds at once (pixel_budget.h).
struct HeaderFacts {
  bool palette = false;      // PNG colour type 3, GIF, BMP of 8 bits or fewer, TIFF photometric 3
  bool bilevel = false;      // 1-bit grey PNG or TIFF
  int tiff_compression = 0;  // TIFF tag 259 of the first directory (1 none, 5 LZW, 8 deflate, ...)
  bool interlaced = false;   // PNG Adam7: its decoder holds the whole picture
  bool progressive = false;  // JPEG of several scans: its decoder holds every coefficient
  bool arithmetic = false;   // JPEG with arithmetic coding (SOF9 to SOF15)
  // TIFF: the rows one strip or tile holds (tags 278, 323), 0 where the
  // directory names none (one strip of the whole picture); the tile width
  // (tag 322), 0 for strips.
  std::uint64_t tiff_rows_at_once = 0;
  std::uint64_t tiff_tile_width = 0;
};

// Reads the few header bytes of a picture of `format`, through `read`
// (up to `count` bytes from `offset`, fewer where the picture ends). A
// header too short or damaged gives the facts it could read, false for the
// rest.
using ByteReader = std::function<std::string(std::uint64_t offset, std::size_t count)>;
HeaderFacts read_header_facts(PictureFormat format, const ByteReader& read);

// A failure of ours, worded like the platform's: what went wrong, then the path.
class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file's format and header facts, from its own first bytes.
struct PictureFile {
  PictureFormat format = PictureFormat::unknown;
  HeaderFacts facts;
};

// Looks at an open file before any decoder does. Throws PictureError, with
// the path, for content in no raster format we know (vector content among
// it), and PlatformError when the file cannot be read.
PictureFile look_at(const ReadableFile& file);
// The same for a picture held in memory (an embedded preview); no path to name.
PictureFile look_at_bytes(std::string_view bytes);

// Opens the picture file at `path` (UTF-8) through `platform` and looks at
// it: a regular file only (a pipe or a device is refused without waiting on
// it), kept open for the decoder to read. Throws PlatformError for a file
// that cannot be opened or is no regular file, PictureError as look_at.
struct OpenPicture {
  std::shared_ptr<ReadableFile> file;
  PictureFile picture;
};
OpenPicture open_picture(const Platform& platform, const std::string& path);

// How a decoder describes the pixels it hands over.
enum class SampleKind { unsigned8, unsigned16, integer32, floating, other };
struct PixelLayout {
  int bands = 0;
  SampleKind sample = SampleKind::unsigned8;
  bool cmyk = false;
};

// The pixel mode's name: "1", "L", "I;16", "I", "F", "LA", "P", "RGB",
// "RGBA" or "CMYK".
std::string_view pixel_mode_name(const PixelLayout& layout, const HeaderFacts& facts);

}  // namespace mirval
