// The image library on Windows: WIC decodes (by content), encodes and
// reports the header; turns, mirrors and free rotations are ours, on BGRA
// pixels (bgra_picture.h); EXIF goes through exiv2 as on Linux.
//
// What WIC cannot do here is refused with a text that says so: it has no
// encoder for WebP, ICO, AVIF or HEIF, so those are probed but not edited.
// Thumbnails: WIC's scaler (fant) fits the first frame, our turns make it
// upright by its EXIF orientation, and WIC's PNG or JPEG encoder writes it.
//
// Edited pictures are written as 8-bit colour, with alpha where they had
// it or a free rotation's corners need it. EXIF is carried over into JPEG files; colour profiles
// are not carried over.
//
// Memory: WIC decodes a picture whole into BGRA, so a thumbnail's estimate
// is its header's width x height x 4 and an edit's that again for the
// result; both are refused, or take the shared budget, before any pixel
// is read (pixel_budget.h). WIC reads through the handle that was checked
// as a regular file; exiv2 is given the path (a second open of it).

#include <atomic>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "imaging/bgra_picture.h"
#include "imaging/image_library.h"
#include "imaging/picture_format.h"
#include "imaging/pixel_budget.h"
#include "imaging/thumbnailer.h"
#include "imaging/wic/wic_codec.h"
#include "platform/utf8_text.h"

namespace mirval {

namespace {

PixelLayout layout_of(const WicPixelInfo& info) {
  PixelLayout layout;
  layout.bands = info.bands;
  layout.cmyk = info.cmyk;
  if (info.floating) {
    layout.sample = SampleKind::floating;
  } else if (info.bits_per_sample == 16) {
    layout.sample = SampleKind::unsigned16;
  } else if (info.bits_per_sample == 32) {
    layout.sample = SampleKind::integer32;
  } else {
    layout.sample = SampleKind::unsigned8;
  }
  return layout;
}

// The container an edited picture is written in; none where WIC has no encoder.
std::optional<WicContainer> container_of(PictureFormat format) {
  switch (format) {
    case PictureFormat::jpeg: return WicContainer::jpeg;
    case PictureFormat::png: return WicContainer::png;
    case PictureFormat::gif: return WicContainer::gif;
    case PictureFormat::bmp: return WicContainer::bmp;
    case PictureFormat::tiff: return WicContainer::tiff;
    default: return std::nullopt;
  }
}

bool format_has_alpha(PictureFormat format) {
  return format != PictureFormat::jpeg && format != PictureFormat::bmp;
}

int orientation_tag(const ExifTags& tags) {
  for (const auto& [name, value] : tags) {
    if (name != "Orientation") continue;
    try {
      const int tag = std::stoi(value);
      return tag >= 1 && tag <= 8 ? tag : 1;
    } catch (const std::exception&) {
      return 1;
    }
  }
  return 1;
}

ThumbnailOutcome thumbnail_failure(std::string text) {
  ThumbnailOutcome out;
  out.error = std::move(text);
  return out;
}

// The fitted picture turned upright by `tag` and encoded as `wanted` asks.
ThumbnailOutcome encoded_thumbnail(WicFitted fitted, int tag, const ThumbnailSpec& wanted) {
  BgraPicture picture{fitted.width, fitted.height, std::move(fitted.bgra)};
  if (tag != 1) picture = upright_picture(picture, tag);
  const bool jpeg = wanted.format == ThumbnailFormat::browser && !fitted.alpha;
  EncodedPicture out;
  out.bytes = wic_encode_bgra_bytes(jpeg ? WicContainer::jpeg : WicContainer::png, picture.width,
                                    picture.height, picture.pixels, fitted.alpha, 0.85f,
                                    jpeg ? WicPngTexts{} : wanted.png_text);
  out.mime_type = jpeg ? "image/jpeg" : "image/png";
  out.width = picture.width;
  out.height = picture.height;
  ThumbnailOutcome outcome;
  outcome.picture = std::move(out);
  return outcome;
}

PixelHeader pixel_header(const WicHeader& header) {
  return {static_cast<std::uint64_t>(header.width), static_cast<std::uint64_t>(header.height), 4,
          1};
}

class WicImageLibrary : public ImageLibrary {
 public:
  ThumbnailOutcome thumbnail(const std::string& path, const ThumbnailSpec& wanted) override {
    try {
      // Refuses what is no regular file, and content WIC may not open, before it decodes.
      open_picture(default_platform(), path);
      const PixelHeader header = pixel_header(wic_read_header(path));
      const std::uint64_t needed = picture_bytes(header);
      std::optional<MemoryBudget::Grant> grant;
      if (wanted.budget) {
        grant = wanted.budget->take(needed, wanted.urgent);
        if (!grant) return refusal(too_large_text(header, needed, wanted.budget->total(), path));
      } else if (needed > memory_limit()) {
        return refusal(too_large_text(header, needed, memory_limit(), path));
      }
      return encoded_thumbnail(wic_decode_fitted(path, wanted.longest_side),
                               orientation_tag(read_exif_tags(path)), wanted);
    } catch (const PlatformError& e) {
      ThumbnailOutcome out = thumbnail_failure(e.what());
      out.refused = e.status().reason == Status::Reason::not_regular_file;
      return out;
    } catch (const std::exception& e) {
      return thumbnail_failure(e.what());
    }
  }

  ThumbnailOutcome thumbnail_of_bytes(const std::string& bytes,
                                      const ThumbnailSpec& wanted) override {
    try {
      const PictureFormat format =
          picture_format(std::string_view(bytes).substr(0, kFormatHeadSize));
      if (format == PictureFormat::unknown) {
        return thumbnail_failure("not a picture in a known raster format");
      }
      // Embedded previews carry no orientation of their own.
      return encoded_thumbnail(wic_decode_fitted_bytes(bytes, wanted.longest_side, "preview"), 1,
                               wanted);
    } catch (const std::exception& e) {
      return thumbnail_failure(e.what());
    }
  }

  std::optional<std::map<std::string, std::string>> png_text(const std::string& path) override {
    try {
      if (open_picture(default_platform(), path).picture.format != PictureFormat::png)
        return std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
    std::optional<WicPngTexts> texts = wic_png_text(path);
    if (!texts) return std::nullopt;
    std::map<std::string, std::string> out;
    for (auto& [key, text] : *texts) out.emplace(key, text);
    return out;
  }

  std::optional<std::string> blank_png(
      const std::vector<std::pair<std::string, std::string>>& png_text) override {
    try {
      const std::vector<std::uint8_t> transparent(4, 0);
      return wic_encode_bgra_bytes(WicContainer::png, 1, 1, transparent, true, 0.85f, png_text);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // WIC runs each picture on the calling thread already.
  void use_one_thread_per_picture() override {}

  ImageProbe probe(const std::string& path) override {
    ImageProbe out;
    try {
      const PictureFile file = open_picture(default_platform(), path).picture;
      const WicHeader header = wic_read_header(path);
      out.width = header.width;
      out.height = header.height;
      out.opened = true;
      out.pixel_mode = pixel_mode_name(layout_of(header.pixels), file.facts);
      out.format = picture_format_name(file.format);
      out.exif = read_exif_tags(path);
    } catch (const std::exception&) {
    }
    return out;
  }

  Status edit(Platform& platform, const std::string& path, const PictureEdit& edit) override {
    try {
      OpenPicture opened = open_picture(platform, path);
      const PictureFile& file = opened.picture;
      const std::optional<WicContainer> container = container_of(file.format);
      if (!container) {
        return {false, "Windows has no encoder for " +
                           std::string(picture_format_name(file.format)) + " pictures: '" + path +
                           "'"};
      }
      // The picture as BGRA, and the edited one beside it (a free rotation's
      // canvas is at most twice the size).
      const PixelHeader header = pixel_header(wic_read_header(path));
      const std::uint64_t needed = picture_bytes(header, edit.free_rotation ? 3 : 2);
      if (needed > memory_limit()) {
        Status refused =
            Status::failure(too_large_text(header, needed, memory_limit(), path), path);
        refused.reason = Status::Reason::too_large;
        return refused;
      }
      BgraPicture picture;
      wic_decode_bgra(path, picture.width, picture.height, picture.pixels);
      // Alpha stays where the picture had it (palette pictures say so only
      // by their pixels), and comes where a free rotation's corners need it.
      bool alpha = format_has_alpha(file.format) && wic_read_header(path).pixels.bands == 4;
      for (std::size_t i = 3; !alpha && i < picture.pixels.size(); i += 4) {
        alpha = picture.pixels[i] != 255 && format_has_alpha(file.format);
      }
      int tag = orientation_tag(read_exif_tags(path));

      LosslessEdit lossless = edit.lossless;
      bool resample = false;
      double degrees = 0;
      if (edit.free_rotation) {
        degrees = std::fmod(edit.degrees_counter_clockwise, 360.0);
        if (degrees < 0) degrees += 360.0;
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
      if (resample) {
        alpha = format_has_alpha(file.format);
        picture = rotated_picture(upright_picture(picture, tag), degrees, alpha);
        tag = 1;
      } else {
        picture = moved_picture(picture, lossless);
        tag = orientation_after(tag, lossless);
      }
      const std::string exif_block =
          file.format == PictureFormat::jpeg ? read_exif_block(path) : std::string();
      // Only over the version that was read; its handle is closed first,
      // since Windows renames nothing over a file that is open.
      ReplaceOptions settle;
      settle.expected = opened.file->metadata();
      opened.file.reset();
      return platform.replace_file(
          path,
          [&](const std::string& temp_path) -> Status {
            try {
              wic_encode_bgra(temp_path, *container, picture.width, picture.height, picture.pixels,
                              alpha, 0.95f);
              if (!exif_block.empty() && exif_block_readable(exif_block)) {
                write_exif_block(temp_path, exif_block, tag, picture.width, picture.height);
              }
              return {true, {}};
            } catch (const std::exception& e) {
              return {false, e.what()};
            }
          },
          settle);
    } catch (const PlatformError& e) {
      return e.status();
    } catch (const std::exception& e) {
      return {false, e.what()};
    }
  }

  void limit_memory(std::uint64_t bytes) override { limit_ = bytes; }
  std::uint64_t memory_limit() const override { return limit_; }

 private:
  static ThumbnailOutcome refusal(std::string text) {
    ThumbnailOutcome out = thumbnail_failure(std::move(text));
    out.refused = true;
    return out;
  }

  std::atomic<std::uint64_t> limit_{memory_limit_for(default_platform().physical_memory())};
};

}  // namespace

ImageLibrary& default_image_library() {
  // Never destroyed: the service's handler thread may still use it while the process ends.
  static ImageLibrary* instance = new WicImageLibrary();
  return *instance;
}

}  // namespace mirval
