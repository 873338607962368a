#pragma once

// Small, browser-ready pictures: what the image library makes for the
// thumbnail route and its cache. The types carry no library's own types, so
// the Windows build can make the same from WIC.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirval {

class MemoryBudget;  // pixel_budget.h

enum class ThumbnailFormat {
  png,      // always PNG (the cache's form)
  browser,  // JPEG for an opaque picture, PNG where there is alpha
};

struct ThumbnailSpec {
  // The longest side in pixels; a smaller picture is never enlarged.
  int longest_side = 256;
  ThumbnailFormat format = ThumbnailFormat::png;
  // Text chunks written into a PNG (key, text), in this order.
  std::vector<std::pair<std::string, std::string>> png_text;
  // The memory the decoding shares with other pictures made at once
  // (pixel_budget.h): the picture's estimate is taken from it, whole,
  // after its header is read and before any pixel is; a picture that needs
  // more than all of it is refused. Null: the library's own limit alone
  // (ImageLibrary::memory_limit).
  MemoryBudget* budget = nullptr;
  // Whether somebody waits for this picture now (asked while it waits for
  // the budget): those go first.
  std::function<bool()> urgent = {};
  // A decoding that streams (shrinks while it loads) is stopped after this long.
  std::chrono::milliseconds time_limit{20000};
};

// An encoded picture: upright by the source's orientation tag and carrying
// none of its own, 8-bit sRGB (or 8-bit grey), the first frame of an
// animation, no metadata but the PNG text chunks asked for.
struct EncodedPicture {
  std::string bytes;
  std::string mime_type;  // "image/png" or "image/jpeg"
  int width = 0;
  int height = 0;
};

// A picture, or the library's own text for why there is none.
struct ThumbnailOutcome {
  std::optional<EncodedPicture> picture;
  std::string error;
  // No pixel was decoded: the picture needs more memory than it may take,
  // its file is too short for the pixels its header declares
  // (pixel_budget.h), or the file is no regular file.
  bool refused = false;
};

class Thumbnailer {
 public:
  virtual ~Thumbnailer() = default;

  // The picture in the file at `path` (UTF-8), read by its content, shrunk
  // while it loads where the format allows (JPEG scaling, WebP scaling, TIFF
  // pyramid levels, HEIF thumbnails). Content the library is not allowed to
  // open (vector formats, anything but the raster formats it knows) fails.
  // Safe to call from many threads at once.
  virtual ThumbnailOutcome thumbnail(const std::string& path, const ThumbnailSpec& wanted) = 0;
  // The same for a picture held in memory (an embedded preview).
  virtual ThumbnailOutcome thumbnail_of_bytes(const std::string& bytes,
                                              const ThumbnailSpec& wanted) = 0;
  // The text chunks of the PNG file at `path` (key to text), read without
  // decoding pixels; nullopt when it is no PNG that can be read.
  virtual std::optional<std::map<std::string, std::string>> png_text(const std::string& path) = 0;
  // A 1 x 1 transparent PNG carrying `png_text`: the mark a cache keeps for
  // a file no picture could be made of. nullopt when it cannot be encoded.
  virtual std::optional<std::string> blank_png(
      const std::vector<std::pair<std::string, std::string>>& png_text) = 0;
  // One thread per picture inside the library, for callers that run many
  // pictures at once on threads of their own.
  virtual void use_one_thread_per_picture() = 0;
};

}  // namespace mirval
