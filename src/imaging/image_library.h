#pragma once

// The image-library seam: everything the engine asks of pictures goes through
// an ImageLibrary, so that tests can substitute their own and a Windows build
// adds a backend of its own (WIC) beside the libvips one. The contract names
// no type of any backend.
//
// Formats are told by the file's content (picture_format.h), never by its
// name: JPEG, PNG, GIF, BMP, TIFF, WebP, ICO, AVIF and HEIF. Vector content
// (SVG, PDF and Illustrator, PostScript) is never opened. A file of several
// frames or pages is its first one.
//
// Renditions for the page (thumbnails: shrunk on load, upright by their
// orientation tag, 8-bit sRGB) are the Thumbnailer part (thumbnails.h).

#include <string>

#include "imaging/exif_tags.h"
#include "imaging/orientation.h"
#include "imaging/thumbnailer.h"
#include "platform/platform.h"

namespace mirval {

// What a probe learned, in the order it learns it; a failure on the way
// leaves the rest as they are here.
struct ImageProbe {
  bool opened = false;  // the header was read: size and mode are set
  int width = 0;        // pixels as stored; the orientation tag is not applied
  int height = 0;
  std::string pixel_mode;  // "1", "L", "I;16", "I", "F", "LA", "P", "RGB", "RGBA", "CMYK"
  std::string format;      // picture_format_name(): "JPEG", "PNG", ...
  ExifTags exif;           // exif_tags.h; empty where the file has none
};

// A turn or mirror of the stored pixels, or a free rotation.
struct PictureEdit {
  LosslessEdit lossless = LosslessEdit::none;
  bool free_rotation = false;
  double degrees_counter_clockwise = 0;  // free rotations only; negative turns clockwise

  static PictureEdit moving_pixels(LosslessEdit edit) { return {edit, false, 0}; }
  static PictureEdit rotation(double degrees) { return {LosslessEdit::none, true, degrees}; }
};

class ImageLibrary : public Thumbnailer {
 public:
  virtual ~ImageLibrary() = default;

  // The file's size, pixel mode, format and EXIF tags from its header and
  // metadata alone: no pixel is decoded, so the cost does not grow with the
  // picture. Never throws; a file that is no picture this library opens
  // gives `opened` false and nothing else, and so does a pipe or a device,
  // which is never waited on.
  virtual ImageProbe probe(const std::string& path) = 0;

  // Reads the picture at `path` whole, applies `edit` and writes it back in
  // the format it was found in, at quality 95, through
  // platform.replace_file (beside, then renamed over; links written
  // through; mode kept). Lossless edits move pixels without resampling. A
  // free rotation turns the picture as shown (its orientation tag applied
  // first) counter-clockwise on a canvas that holds all of it, with
  // transparent corners where the format has alpha and black ones
  // elsewhere. The EXIF block and the colour profile are kept, the EXIF
  // thumbnail is dropped, and the orientation tag is set so that the picture
  // as shown is the picture as shown before, edited. On failure the reply
  // carries the failure's own text and the file is left as it was.
  //
  // The file is opened through platform.open_for_reading (a regular file
  // only; a pipe or a device fails with Reason::not_regular_file) and read
  // through that open file; the new version replaces it only while the
  // path still names the version read (ReplaceOptions::expected), else the
  // reply has Reason::changed_meanwhile and nothing is written. A picture
  // whose decoding, in-memory copy and encoding together need more than
  // memory_limit() (pixel_budget.h), by its header, fails with
  // Reason::too_large before any pixel is read.
  virtual Status edit(Platform& platform, const std::string& path, const PictureEdit& edit) = 0;

  // The most memory one picture may take in an edit, and in a thumbnail
  // made without a shared budget: memory_limit_for() this machine's memory
  // unless set here (tests and fuzzers want less).
  virtual void limit_memory(std::uint64_t bytes) = 0;
  virtual std::uint64_t memory_limit() const = 0;
};

// The host's own library (libvips on Linux), shared by the whole process.
// The library starts on first use.
ImageLibrary& default_image_library();

}  // namespace mirval
