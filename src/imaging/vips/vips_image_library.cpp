// The image library on libvips: headers and pixels through the loader of the
// format that the file's content shows, called by name, so no content ever
// reaches a loader of another format (ImageMagick sees BMP and ICO alone,
// with its coder fixed); EXIF texts through exiv2. Every picture is read
// through the one descriptor that was opened and checked for it
// (Platform::open_for_reading): libvips from a source on it, exiv2 and
// ImageMagick, which take names only, by the open file's own name.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <vips/vips8>
// After vips8, which brings what it needs (GLib, libvips's own macros).
#include <vips/vector.h>

#include "imaging/image_library.h"
#include "imaging/picture_format.h"
#include "imaging/pixel_budget.h"
#include "imaging/vips/vips_thumbnails.h"

namespace mirval {

namespace {

using vips::VError;
using vips::VImage;

// libvips's threads are shared by every picture of the process; the wish
// may come before the library starts or after.
std::mutex concurrency_mutex;
bool one_thread_per_picture = false;
bool vips_started = false;

void apply_concurrency() {
  // The JPEG coder, one thread, bounds an edit: four workers keep it fed,
  // and more only add buffers (30 MB more at 15 for a 24 MP picture).
  vips_concurrency_set(one_thread_per_picture ? 1 : std::min(vips_concurrency_get(), 4));
}

// Loading libvips's modules takes tens of milliseconds, so it happens on
// first use (or on the worker the program starts it from once it serves),
// never before the service listens.
void start_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (vips_init("mirval") != 0) return;  // every call then fails with libvips's text
    // Files change on disk between requests: an operation cache would answer
    // a rotated file's header from before the rotation.
    vips_cache_set_max(0);
    {
      std::lock_guard<std::mutex> lock(concurrency_mutex);
      vips_started = true;
      apply_concurrency();
    }
    // liborc, which compiles libvips's vector code at run time, frees its
    // code memory outside its own lock: one of 24 storms of thumbnails made
    // on 14 workers crashed in it. The plain C paths cost little here
    // (bench/README.md, Thumbnails).
    vips_vector_set_enabled(FALSE);
    // The service runs quietly; libvips reports what a caller must know as errors.
    g_log_set_handler(
        "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
        nullptr);
  });
}

PixelLayout layout_of(const VImage& image) {
  PixelLayout layout;
  layout.bands = image.bands();
  layout.cmyk = image.interpretation() == VIPS_INTERPRETATION_CMYK;
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR:
    case VIPS_FORMAT_CHAR: layout.sample = SampleKind::unsigned8; break;
    case VIPS_FORMAT_USHORT:
    case VIPS_FORMAT_SHORT: layout.sample = SampleKind::unsigned16; break;
    case VIPS_FORMAT_UINT:
    case VIPS_FORMAT_INT: layout.sample = SampleKind::integer32; break;
    case VIPS_FORMAT_FLOAT:
    case VIPS_FORMAT_DOUBLE: layout.sample = SampleKind::floating; break;
    default: layout.sample = SampleKind::other; break;
  }
  return layout;
}

bool format_has_alpha(PictureFormat format) {
  return format != PictureFormat::jpeg && format != PictureFormat::bmp;
}

double max_alpha(const VImage& image) {
  switch (image.format()) {
    case VIPS_FORMAT_USHORT: return 65535;
    case VIPS_FORMAT_FLOAT:
    case VIPS_FORMAT_DOUBLE: return 1.0;
    default: return 255;
  }
}

int orientation_of(const VImage& image) {
  if (image.get_typeof(VIPS_META_ORIENTATION) == 0) return 1;
  const int tag = image.get_int(VIPS_META_ORIENTATION);
  return tag >= 1 && tag <= 8 ? tag : 1;
}

VImage moved(const VImage& image, LosslessEdit edit) {
  switch (edit) {
    case LosslessEdit::turn_clockwise: return image.rot(VIPS_ANGLE_D90);
    case LosslessEdit::turn_half: return image.rot(VIPS_ANGLE_D180);
    case LosslessEdit::turn_counter_clockwise: return image.rot(VIPS_ANGLE_D270);
    case LosslessEdit::mirror_left_right: return image.flip(VIPS_DIRECTION_HORIZONTAL);
    case LosslessEdit::mirror_top_bottom: return image.flip(VIPS_DIRECTION_VERTICAL);
    case LosslessEdit::none: break;
  }
  return image;
}

// Counter-clockwise by `degrees` on a canvas that holds the whole picture.
VImage rotated(VImage image, double degrees, PictureFormat format) {
  const VipsBandFormat band_format = image.format();
  if (!image.has_alpha() && format_has_alpha(format)) {
    image = image.bandjoin_const({max_alpha(image)});
  }
  std::vector<double> background(static_cast<std::size_t>(image.bands()), 0.0);
  if (!image.has_alpha() && image.interpretation() == VIPS_INTERPRETATION_CMYK &&
      background.size() >= 4) {
    background[3] = max_alpha(image);  // full black ink
  }
  const bool alpha = image.has_alpha();
  // Resampling mixes neighbours: weigh colours by their alpha, or the
  // transparent corners bleed dark into the edges.
  if (alpha) image = image.premultiply();
  image = image.rotate(-degrees,
                       VImage::option()
                           ->set("background", background)
                           ->set("interpolate", vips::VInterpolate::new_from_name("bicubic")));
  if (alpha) image = image.unpremultiply();
  return image.cast(band_format);
}

// The metadata the rewritten file keeps: EXIF (without its thumbnail, which
// shows the old picture) with the new orientation, the colour profile, XMP
// and IPTC. Only the one frame is written.
VImage with_metadata(const VImage& image, int tag, bool had_tag) {
  VImage out = image.copy();
  if (had_tag || tag != 1) out.set(VIPS_META_ORIENTATION, tag);
  out.remove("jpeg-thumbnail-data");
  // libvips writes EXIF from its block and drops every tag whose field is
  // gone: removing the fields of IFD1 drops the thumbnail's directory.
  if (gchar** fields = vips_image_get_fields(out.get_image())) {
    for (gchar** f = fields; *f != nullptr; ++f) {
      if (std::strncmp(*f, "exif-ifd1-", 10) == 0) out.remove(*f);
    }
    g_strfreev(fields);
  }
  out.remove(VIPS_META_PAGE_HEIGHT);
  out.remove(VIPS_META_N_PAGES);
  return out;
}

VImage without_exif(const VImage& image) {
  VImage out = image.copy();
  out.remove(VIPS_META_EXIF_NAME);
  if (gchar** fields = vips_image_get_fields(out.get_image())) {
    for (gchar** f = fields; *f != nullptr; ++f) {
      if (std::strncmp(*f, "exif-", 5) == 0) out.remove(*f);
    }
    g_strfreev(fields);
  }
  return out;
}

const char* tiff_compression(int tag) {
  switch (tag) {
    case 1: return "none";
    case 5: return "lzw";
    case 7: return "jpeg";
    case 32773: return "packbits";
    case 50000: return "zstd";
    default: return "deflate";
  }
}

void save_pixels(const VImage& image, const PictureFile& file, const std::string& path,
                 bool lossless) {
  const char* name = path.c_str();
  switch (file.format) {
    case PictureFormat::jpeg: {
      vips::VOption* o = VImage::option()->set("Q", 95);
      // Chroma stays as the camera stored it: 4:2:0 stays 4:2:0, 4:4:4 stays.
      if (image.get_typeof("jpeg-chroma-subsample") != 0) {
        const bool subsampled =
            std::strcmp(image.get_string("jpeg-chroma-subsample"), "4:4:4") != 0;
        o->set("subsample_mode",
               subsampled ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF);
      }
      if (image.get_typeof("jpeg-multiscan") != 0 && image.get_int("jpeg-multiscan") != 0) {
        o->set("interlace", true);
      }
      image.jpegsave(name, o);
      return;
    }
    case PictureFormat::png: {
      vips::VOption* o = VImage::option();
      // A palette picture stays one; its colours are all kept when no pixel is resampled.
      if (lossless && file.facts.palette && image.format() == VIPS_FORMAT_UCHAR)
        o->set("palette", true);
      image.pngsave(name, o);
      return;
    }
    case PictureFormat::gif: image.gifsave(name); return;
    case PictureFormat::tiff: {
      vips::VOption* o =
          VImage::option()->set("compression", tiff_compression(file.facts.tiff_compression));
      o->set("Q", 95);
      if (lossless && file.facts.bilevel && image.bands() == 1) o->set("bitdepth", 1);
      image.tiffsave(name, o);
      return;
    }
    case PictureFormat::webp: image.webpsave(name, VImage::option()->set("Q", 95)); return;
    case PictureFormat::avif:
      image.heifsave(name, VImage::option()->set("Q", 95)->set("compression",
                                                               VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
      return;
    case PictureFormat::heif:
      image.heifsave(name, VImage::option()->set("Q", 95)->set("compression",
                                                               VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
      return;
    case PictureFormat::bmp:
      image.magicksave(name, VImage::option()->set("format", "bmp")->set("quality", 95));
      return;
    case PictureFormat::ico:
      image.magicksave(name, VImage::option()->set("format", "ico")->set("quality", 95));
      return;
    case PictureFormat::unknown: break;
  }
  image.pngsave(name);
}

// libvips rewrites EXIF through libexif, which drops the tags it does not
// know (maker and vendor tags among them); in JPEG and WebP files exiv2
// writes the source's block whole instead. (exiv2 would put a PNG's block
// into a text chunk rather than the eXIf chunk; libvips writes that one.)
// Empty where there is none.
std::string exif_block_to_restore(const VImage& image, PictureFormat format) {
  const bool exiv2_writes = format == PictureFormat::jpeg || format == PictureFormat::webp;
  if (!exiv2_writes || image.get_typeof(VIPS_META_EXIF_NAME) == 0) return {};
  std::size_t length = 0;
  const void* block = image.get_blob(VIPS_META_EXIF_NAME, &length);
  std::string text(static_cast<const char*>(block), length);
  // A block exiv2 cannot read is left to libvips, which writes what it can of it.
  return exif_block_readable(text) ? text : std::string();
}

// Some loaders (HEIF's) attach the EXIF block and the like as memory the
// loader owns, which goes with the loader: the copy in memory takes blocks
// of its own before the loader is let go.
void own_metadata_blocks(VImage& image) {
  gchar** fields = vips_image_get_fields(image.get_image());
  for (gchar** f = fields; *f != nullptr; ++f) {
    if (image.get_typeof(*f) != VIPS_TYPE_BLOB) continue;
    std::size_t length = 0;
    const void* block = image.get_blob(*f, &length);
    vips_image_set_blob_copy(image.get_image(), *f, block, length);
  }
  g_strfreev(fields);
}

// The size of a picture of `header` turned by `degrees` on a canvas that
// holds all of it, with the alpha band a turn adds where the format has one.
PixelHeader rotated_header(PixelHeader header, double degrees, PictureFormat format) {
  const double radians = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
  const double w = static_cast<double>(header.width), h = static_cast<double>(header.height);
  header.width = static_cast<std::uint64_t>(std::ceil(w * c + h * s)) + 2;
  header.height = static_cast<std::uint64_t>(std::ceil(w * s + h * c)) + 2;
  if (format_has_alpha(format) && (header.bands == 1 || header.bands == 3)) ++header.bands;
  return header;
}

std::uint64_t sum(std::initializer_list<std::uint64_t> parts) {
  std::uint64_t total = 0;
  for (std::uint64_t part : parts) total = part > UINT64_MAX - total ? UINT64_MAX : total + part;
  return total;
}

class VipsImageLibrary : public ImageLibrary {
 public:
  ImageProbe probe(const std::string& path) override {
    ImageProbe out;
    try {
      start_vips();
      const OpenPicture picture = open_picture(default_platform(), path);
      const VImage image = vips_load(picture, false);  // the header alone
      out.width = image.width();
      out.height = image.height();
      out.opened = true;
      out.pixel_mode = pixel_mode_name(layout_of(image), picture.picture.facts);
      out.format = picture_format_name(picture.picture.format);
      out.exif = read_exif_tags(picture.file->name_for_libraries());
    } catch (const VError&) {
      vips_error_clear();
    } catch (const std::exception&) {
      // A failure ends the probe; what it learned stands.
    }
    return out;
  }

  Status edit(Platform& platform, const std::string& path, const PictureEdit& edit) override {
    try {
      start_vips();
      OpenPicture picture = open_picture(platform, path);
      const PictureFile& file = picture.picture;
      VImage image = vips_load(picture, true);

      LosslessEdit lossless = edit.lossless;
      bool resample = false;
      double degrees = 0;
      if (edit.free_rotation) {
        degrees = std::fmod(edit.degrees_counter_clockwise, 360.0);
        if (degrees < 0) degrees += 360.0;
        // Whole quarter turns need no resampling.
        if (degrees == 0) {
          lossless = LosslessEdit::none;
        } else if (degrees == 90) {
          lossless = LosslessEdit::turn_counter_clockwise;
        } else if (degrees == 180) {
          lossless = LosslessEdit::turn_half;
        } else if (degrees == 270) {
          lossless = LosslessEdit::turn_clockwise;
        } else {
          resample = true;
        }
      }
      // Before any pixel is read: the decoder's own memory, the picture in
      // memory and what the encoder holds of the result must fit.
      const PixelHeader header = vips_pixel_header(image);
      const PixelHeader result = resample ? rotated_header(header, degrees, file.format) : header;
      const std::uint64_t needed = sum(
          {decoder_bytes(file, header), picture_bytes(header), encoder_bytes(file.format, result)});
      if (needed > memory_limit()) {
        Status refused =
            Status::failure(too_large_text(header, needed, memory_limit(), path), path);
        refused.reason = Status::Reason::too_large;
        return refused;
      }
      if (picture.file->metadata().size < least_file_bytes(file, header)) {
        return Status::failure(too_short_text(header, picture.file->metadata().size, path), path);
      }
      // The whole picture is in memory before the file is written again.
      VImage loaded = image;
      image = image.copy_memory();
      own_metadata_blocks(image);
      loaded = VImage();
      const bool had_tag = image.get_typeof(VIPS_META_ORIENTATION) != 0;
      int tag = orientation_of(image);
      VImage out;
      if (resample) {
        // The picture turns as the user sees it: its tag applied first, then tag 1.
        out = rotated(image.autorot(), degrees, file.format);
        tag = 1;
      } else {
        out = moved(image, lossless);
        tag = orientation_after(tag, lossless);
      }
      out = with_metadata(out, tag, had_tag);
      const std::string exif_block = exif_block_to_restore(out, file.format);
      const int width = out.width(), height = out.height();
      // exiv2 writes the block whole into a file that has none: given
      // libvips's block to update, it would keep that one's layout, with what
      // libexif dropped or moved.
      if (!exif_block.empty()) out = without_exif(out);
      // Only over the version that was read. The pixels and the metadata
      // are in memory: the file is let go first, as a host that renames
      // nothing over an open file (Windows) needs.
      ReplaceOptions settle;
      settle.expected = picture.file->metadata();
      picture.file.reset();
      return platform.replace_file(
          path,
          [&](const std::string& temp_path) -> Status {
            try {
              save_pixels(out, file, temp_path, !resample);
              // The pixels go before the EXIF pass, so the two are never held together.
              out = VImage();
              image = VImage();
              if (!exif_block.empty()) write_exif_block(temp_path, exif_block, tag, width, height);
              return {true, {}};
            } catch (const VError& e) {
              return {false, vips_text(e)};
            } catch (const std::exception& e) {
              return {false, e.what()};
            }
          },
          settle);
    } catch (const VError& e) {
      return {false, vips_text(e)};
    } catch (const PlatformError& e) {
      return e.status();
    } catch (const std::exception& e) {
      return {false, e.what()};
    }
  }

  ThumbnailOutcome thumbnail(const std::string& path, const ThumbnailSpec& wanted) override {
    start_vips();
    return vips_thumbnail(path, wanted, memory_limit());
  }
  ThumbnailOutcome thumbnail_of_bytes(const std::string& bytes,
                                      const ThumbnailSpec& wanted) override {
    start_vips();
    return vips_thumbnail_of_bytes(bytes, wanted, memory_limit());
  }
  std::optional<std::map<std::string, std::string>> png_text(const std::string& path) override {
    start_vips();
    return vips_png_text(path);
  }
  std::optional<std::string> blank_png(
      const std::vector<std::pair<std::string, std::string>>& png_text) override {
    start_vips();
    return vips_blank_png(png_text);
  }
  // libvips's threads are shared by every picture of the process: edits
  // then run on one thread too.
  void use_one_thread_per_picture() override {
    std::lock_guard<std::mutex> lock(concurrency_mutex);
    one_thread_per_picture = true;
    if (vips_started) apply_concurrency();
  }
  void start() override { start_vips(); }

  void limit_memory(std::uint64_t bytes) override { limit_ = bytes; }
  std::uint64_t memory_limit() const override { return limit_; }

 private:
  std::atomic<std::uint64_t> limit_{memory_limit_for(default_platform().physical_memory())};
};

}  // namespace

ImageLibrary& default_image_library() {
  static VipsImageLibrary library;
  return library;
}

}  // namespace mirval
