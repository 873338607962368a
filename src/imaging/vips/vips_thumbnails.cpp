#include "imaging/vips/vips_thumbnails.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string_view>

namespace mirval {

namespace {

using vips::VError;
using vips::VImage;
using vips::VSource;
using Clock = std::chrono::steady_clock;

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The format by the content's own first bytes, and for libvips's own
// loaders also the loader libvips picks by them: the two must agree, so no
// content reaches a loader of another format.
bool own_loader_for(PictureFormat format, const char* loader) {
  if (!loader) return false;
  std::string_view name = loader;
  switch (format) {
    case PictureFormat::jpeg: return starts_with(name, "VipsForeignLoadJpeg");
    case PictureFormat::png: return starts_with(name, "VipsForeignLoadPng");
    case PictureFormat::gif:
      return starts_with(name, "VipsForeignLoadNsgif") || starts_with(name, "VipsForeignLoadGif");
    case PictureFormat::tiff: return starts_with(name, "VipsForeignLoadTiff");
    case PictureFormat::webp: return starts_with(name, "VipsForeignLoadWebp");
    case PictureFormat::avif:
    case PictureFormat::heif: return starts_with(name, "VipsForeignLoadHeif");
    default: return false;
  }
}

bool magick_format(PictureFormat format) {
  return format == PictureFormat::bmp || format == PictureFormat::ico;
}

// ImageMagick takes names only; the coder prefix keeps it from choosing a
// coder of its own, and the open file's own name keeps it on that file.
std::string magick_name(const OpenPicture& picture) {
  return std::string(picture.picture.format == PictureFormat::bmp ? "bmp:" : "ico:") +
         picture.file->name_for_libraries();
}

vips::VOption* shrink_options(const ThumbnailSpec& wanted) {
  // A box of side x side: the longest side fits; never enlarged. The
  // orientation tag is applied (no_rotate stays false); a picture with a
  // colour profile, and CMYK, comes out in sRGB.
  return VImage::option()->set("height", wanted.longest_side)->set("size", VIPS_SIZE_DOWN);
}

const std::set<std::string, std::less<>>& kept_fields() {
  static const std::set<std::string, std::less<>> kept{"width",   "height",   "bands",
                                                       "format",  "coding",   "interpretation",
                                                       "xoffset", "yoffset",  "xres",
                                                       "yres",    "filename", "vips-loader"};
  return kept;
}

// Stops the evaluation of `image` once `end` has passed: libvips asks at
// each tile it finishes.
struct Deadline {
  Clock::time_point end;
  bool passed = false;
};

void on_eval(VipsImage* image, VipsProgress*, void* data) {
  auto* deadline = static_cast<Deadline*>(data);
  if (Clock::now() > deadline->end) {
    deadline->passed = true;
    vips_image_set_kill(image, TRUE);
  }
}

std::string seconds_text(std::chrono::milliseconds limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
}

ThumbnailOutcome encode(VImage picture, const ThumbnailSpec& wanted) {
  // 8 bits, sRGB or grey, whatever came in (16-bit, CMYK without a
  // profile, float).
  int colour_bands = picture.bands() - (picture.has_alpha() ? 1 : 0);
  picture =
      picture.colourspace(colour_bands < 3 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
  if (picture.format() != VIPS_FORMAT_UCHAR) picture = picture.cast(VIPS_FORMAT_UCHAR);

  // Nothing of the source's metadata goes along: its orientation tag is
  // already applied, and its own PNG texts would claim another file.
  picture = picture.copy();
  gchar** fields = vips_image_get_fields(picture.get_image());
  for (gchar** field = fields; *field; ++field) {
    if (!kept_fields().count(std::string_view(*field))) picture.remove(*field);
  }
  g_strfreev(fields);

  // The decoding runs while the picture is written; it is stopped after
  // the time a picture may take.
  Deadline deadline{Clock::now() + wanted.time_limit};
  vips_image_set_progress(picture.get_image(), TRUE);
  g_signal_connect(picture.get_image(), "eval", G_CALLBACK(on_eval), &deadline);

  const bool jpeg = wanted.format == ThumbnailFormat::browser && !picture.has_alpha();
  void* buffer = nullptr;
  std::size_t length = 0;
  try {
    if (jpeg) {
      // strip: no EXIF block, which libvips would otherwise write with an
      // orientation of its own.
      picture.write_to_buffer(".jpg", &buffer, &length,
                              VImage::option()->set("Q", 85)->set("strip", true));
    } else {
      int n = 0;
      for (const auto& [key, text] : wanted.png_text) {
        picture.set(("png-comment-" + std::to_string(n++) + "-" + key).c_str(), text.c_str());
      }
      picture.write_to_buffer(".png", &buffer, &length);
    }
    g_signal_handlers_disconnect_by_data(picture.get_image(), &deadline);
  } catch (const VError&) {
    g_signal_handlers_disconnect_by_data(picture.get_image(), &deadline);
    if (!deadline.passed) throw;
    vips_error_clear();
    ThumbnailOutcome out;
    out.error = "the picture took longer than " + seconds_text(wanted.time_limit) + " to read";
    return out;
  }
  ThumbnailOutcome out;
  out.picture =
      EncodedPicture{std::string(static_cast<const char*>(buffer), length),
                     jpeg ? "image/jpeg" : "image/png", picture.width(), picture.height()};
  g_free(buffer);
  return out;
}

ThumbnailOutcome failure(std::string text, bool refused = false) {
  ThumbnailOutcome out;
  out.error = std::move(text);
  out.refused = refused;
  return out;
}

// The memory `needed` taken for the picture of `header`: from the shared
// budget where there is one, else within the library's limit alone.
struct Admission {
  std::optional<MemoryBudget::Grant> grant;
  std::string refusal;  // set when there is no grant
};

Admission admit(const ThumbnailSpec& wanted, const PixelHeader& header, std::uint64_t needed,
                std::uint64_t memory_limit, const std::string& what) {
  Admission out;
  if (wanted.budget) {
    out.grant = wanted.budget->take(needed, wanted.urgent);
    if (!out.grant) out.refusal = too_large_text(header, needed, wanted.budget->total(), what);
  } else if (needed > memory_limit) {
    out.refusal = too_large_text(header, needed, memory_limit, what);
  } else {
    out.grant.emplace();
  }
  return out;
}

// An icon holds one image per size, smallest often first: the largest
// makes the sharpest thumbnail. Icons hold a handful, bounded here anyway;
// only headers are read to choose.
int largest_icon_page(const std::string& name, const VImage& first) {
  const int pages = first.get_typeof("n-pages") ? first.get_int("n-pages") : 1;
  int best = 0;
  long long best_area = static_cast<long long>(first.width()) * first.height();
  for (int page = 1; page < std::min(pages, 64); ++page) {
    VImage candidate = VImage::magickload(name.c_str(), VImage::option()->set("page", page));
    const long long area = static_cast<long long>(candidate.width()) * candidate.height();
    if (area > best_area) {
      best = page;
      best_area = area;
    }
  }
  return best;
}

}  // namespace

std::string vips_text(const VError& e) {
  std::string text = e.what();
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text.empty() ? "libvips could not read the picture" : text;
}

VSource vips_source_of(const ReadableFile& file) {
  // libvips reads a duplicate of the descriptor, which shares our position:
  // each source starts from the first byte. Our own reads never move it.
  const int fd = static_cast<int>(file.native_handle());
  ::lseek(fd, 0, SEEK_SET);
  return VSource::new_from_descriptor(fd);
}

VImage vips_load(const OpenPicture& picture, bool whole) {
  vips::VOption* options = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
  if (whole) options->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
  switch (picture.picture.format) {
    case PictureFormat::jpeg:
      return VImage::jpegload_source(vips_source_of(*picture.file), options);
    case PictureFormat::png: return VImage::pngload_source(vips_source_of(*picture.file), options);
    case PictureFormat::gif: return VImage::gifload_source(vips_source_of(*picture.file), options);
    case PictureFormat::tiff:
      return VImage::tiffload_source(vips_source_of(*picture.file), options);
    case PictureFormat::webp:
      return VImage::webpload_source(vips_source_of(*picture.file), options);
    case PictureFormat::avif:
    case PictureFormat::heif:
      return VImage::heifload_source(vips_source_of(*picture.file), options);
    case PictureFormat::bmp:
    case PictureFormat::ico: return VImage::magickload(magick_name(picture).c_str(), options);
    case PictureFormat::unknown: break;
  }
  delete options;
  throw PictureError("not a picture in a known raster format: '" + picture.file->path() + "'");
}

PixelHeader vips_pixel_header(const VImage& image) {
  PixelHeader header;
  header.width = static_cast<std::uint64_t>(std::max(image.width(), 0));
  header.height = static_cast<std::uint64_t>(std::max(image.height(), 0));
  header.bands = image.bands();
  header.bytes_per_band = static_cast<int>(vips_format_sizeof(image.format()));
  return header;
}

ThumbnailOutcome vips_thumbnail(const std::string& path, const ThumbnailSpec& wanted,
                                std::uint64_t memory_limit) {
  try {
    OpenPicture picture = open_picture(default_platform(), path);
    const PictureFormat format = picture.picture.format;
    if (!magick_format(format)) {
      VSource sniffed = vips_source_of(*picture.file);
      if (!own_loader_for(format, vips_foreign_find_load_source(sniffed.get_source()))) {
        vips_error_clear();
        return failure("not a picture in a known raster format: '" + path + "'");
      }
    }
    // The header alone says what the decoding will hold.
    VImage header_image = vips_load(picture, false);
    if (format == PictureFormat::ico) {
      const int page = largest_icon_page(magick_name(picture), header_image);
      header_image =
          VImage::magickload(magick_name(picture).c_str(), VImage::option()->set("page", page));
    }
    const PixelHeader header = vips_pixel_header(header_image);
    if (picture.file->metadata().size < least_file_bytes(picture.picture, header)) {
      return failure(too_short_text(header, picture.file->metadata().size, path), true);
    }
    Admission admitted =
        admit(wanted, header, decoder_bytes(picture.picture, header), memory_limit, path);
    if (!admitted.grant) return failure(admitted.refusal, true);

    if (magick_format(format)) {
      // ImageMagick cannot shrink while it loads, and these pictures are small.
      return encode(header_image.thumbnail_image(wanted.longest_side, shrink_options(wanted)),
                    wanted);
    }
    header_image = VImage();
    return encode(VImage::thumbnail_source(vips_source_of(*picture.file), wanted.longest_side,
                                           shrink_options(wanted)),
                  wanted);
  } catch (const VError& e) {
    return failure(vips_text(e) + ": '" + path + "'");
  } catch (const PlatformError& e) {
    return failure(e.what(), e.status().reason == Status::Reason::not_regular_file);
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

ThumbnailOutcome vips_thumbnail_of_bytes(const std::string& bytes, const ThumbnailSpec& wanted,
                                         std::uint64_t memory_limit) {
  try {
    const PictureFormat format = picture_format(std::string_view(bytes).substr(0, kFormatHeadSize));
    const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    const bool magick =
        magick_format(format) && loader && starts_with(loader, "VipsForeignLoadMagick");
    if (!magick && !own_loader_for(format, loader)) {
      vips_error_clear();
      return failure("not a picture in a known raster format");
    }
    // The blob borrows the bytes: the picture is encoded whole before they go.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    ThumbnailOutcome out;
    try {
      // An embedded preview is a picture like any other: its header first.
      VImage header_image = VImage::new_from_buffer(
          bytes, "", VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
      const PixelHeader header = vips_pixel_header(header_image);
      header_image = VImage();
      const PictureFile file = look_at_bytes(bytes);
      if (bytes.size() < least_file_bytes(file, header)) {
        out = failure(too_short_text(header, bytes.size(), "preview"), true);
      } else if (Admission admitted =
                     admit(wanted, header, decoder_bytes(file, header), memory_limit, "preview");
                 !admitted.grant) {
        out = failure(admitted.refusal, true);
      } else {
        out = encode(VImage::thumbnail_buffer(blob, wanted.longest_side, shrink_options(wanted)),
                     wanted);
      }
    } catch (...) {
      vips_area_unref(VIPS_AREA(blob));
      throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    return out;
  } catch (const VError& e) {
    return failure(vips_text(e));
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

std::optional<std::map<std::string, std::string>> vips_png_text(const std::string& path) {
  try {
    OpenPicture png = open_picture(default_platform(), path);
    if (png.picture.format != PictureFormat::png) return std::nullopt;
    // The header alone: the text chunks before the pixels come with it.
    VImage image = vips_load(png, false);
    std::map<std::string, std::string> texts;
    gchar** fields = vips_image_get_fields(image.get_image());
    for (gchar** field = fields; *field; ++field) {
      std::string_view name = *field;
      if (!starts_with(name, "png-comment-")) continue;
      // "png-comment-<n>-<key>"
      std::size_t dash = name.find('-', std::strlen("png-comment-"));
      if (dash == std::string_view::npos) continue;
      const char* text = nullptr;
      if (vips_image_get_string(image.get_image(), *field, &text) == 0 && text) {
        texts.emplace(std::string(name.substr(dash + 1)), text);
      }
    }
    g_strfreev(fields);
    vips_error_clear();
    return texts;
  } catch (const VError& e) {
    vips_text(e);
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> vips_blank_png(
    const std::vector<std::pair<std::string, std::string>>& png_text) {
  try {
    ThumbnailSpec wanted;
    wanted.png_text = png_text;
    VImage blank = VImage::black(1, 1, VImage::option()->set("bands", 4))
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    ThumbnailOutcome out = encode(blank, wanted);
    if (!out.picture) return std::nullopt;
    return std::move(out.picture->bytes);
  } catch (const VError& e) {
    vips_text(e);
    return std::nullopt;
  }
}

}  // namespace mirval
