#include "imaging/vips/vips_thumbnails.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>

#include <vips/vips8>

#include "imaging/picture_format.h"
#include "platform/utf8_text.h"

namespace mirval {

namespace {

using vips::VError;
using vips::VImage;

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
    case PictureFormat::gif: return starts_with(name, "VipsForeignLoadNsgif") || starts_with(name, "VipsForeignLoadGif");
    case PictureFormat::tiff: return starts_with(name, "VipsForeignLoadTiff");
    case PictureFormat::webp: return starts_with(name, "VipsForeignLoadWebp");
    case PictureFormat::avif:
    case PictureFormat::heif: return starts_with(name, "VipsForeignLoadHeif");
    default: return false;
  }
}

std::string file_head(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  char head[kFormatHeadSize] = {};
  in.read(head, sizeof head);
  return std::string(head, static_cast<std::size_t>(in.gcount()));
}

std::string vips_failure(const VError& e) {
  std::string text = e.what();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  vips_error_clear();
  return text.empty() ? "libvips could not read the picture" : text;
}

vips::VOption* shrink_options(const ThumbnailSpec& wanted) {
  // A box of side x side: the longest side fits; never enlarged. The
  // orientation tag is applied (no_rotate stays false); a picture with a
  // colour profile, and CMYK, comes out in sRGB.
  return VImage::option()->set("height", wanted.longest_side)->set("size", VIPS_SIZE_DOWN);
}

const std::set<std::string, std::less<>>& kept_fields() {
  static const std::set<std::string, std::less<>> kept{
      "width", "height", "bands", "format", "coding", "interpretation",
      "xoffset", "yoffset", "xres", "yres", "filename", "vips-loader"};
  return kept;
}

ThumbnailOutcome encode(VImage picture, const ThumbnailSpec& wanted) {
  // 8 bits, sRGB or grey, whatever came in (16-bit, CMYK without a
  // profile, float).
  int colour_bands = picture.bands() - (picture.has_alpha() ? 1 : 0);
  picture = picture.colourspace(colour_bands < 3 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
  if (picture.format() != VIPS_FORMAT_UCHAR) picture = picture.cast(VIPS_FORMAT_UCHAR);

  // Nothing of the source's metadata goes along: its orientation tag is
  // already applied, and its own PNG texts would claim another file.
  picture = picture.copy();
  gchar** fields = vips_image_get_fields(picture.get_image());
  for (gchar** field = fields; *field; ++field) {
    if (!kept_fields().count(std::string_view(*field))) picture.remove(*field);
  }
  g_strfreev(fields);

  const bool jpeg = wanted.format == ThumbnailFormat::browser && !picture.has_alpha();
  void* buffer = nullptr;
  std::size_t length = 0;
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
  ThumbnailOutcome out;
  out.picture = EncodedPicture{std::string(static_cast<const char*>(buffer), length),
                               jpeg ? "image/jpeg" : "image/png", picture.width(), picture.height()};
  g_free(buffer);
  return out;
}

ThumbnailOutcome failure(std::string text) {
  ThumbnailOutcome out;
  out.error = std::move(text);
  return out;
}

// An icon holds one image per size, smallest often first: the largest
// makes the sharpest thumbnail. Icons hold a handful, bounded here anyway.
VImage largest_icon_image(const std::string& name, const VImage& first) {
  const int pages = first.get_typeof("n-pages") ? first.get_int("n-pages") : 1;
  VImage best = first;
  for (int page = 1; page < std::min(pages, 64); ++page) {
    VImage candidate = VImage::magickload(name.c_str(), VImage::option()->set("page", page));
    if (static_cast<long long>(candidate.width()) * candidate.height() >
        static_cast<long long>(best.width()) * best.height()) {
      best = candidate;
    }
  }
  return best;
}

}  // namespace

ThumbnailOutcome vips_thumbnail(const std::string& path, const ThumbnailSpec& wanted) {
  try {
    const PictureFormat format = picture_format(file_head(path));
    if (format == PictureFormat::bmp || format == PictureFormat::ico) {
      // The coder prefix keeps ImageMagick from choosing a coder of its own;
      // it cannot shrink while it loads, and these pictures are small.
      std::string coder = format == PictureFormat::bmp ? "bmp:" : "ico:";
      VImage whole = VImage::magickload((coder + path).c_str());
      if (format == PictureFormat::ico) whole = largest_icon_image(coder + path, whole);
      return encode(whole.thumbnail_image(wanted.longest_side, shrink_options(wanted)), wanted);
    }
    if (!own_loader_for(format, vips_foreign_find_load(path.c_str()))) {
      vips_error_clear();
      return failure("not a picture in a known raster format: '" + path + "'");
    }
    return encode(VImage::thumbnail(path.c_str(), wanted.longest_side, shrink_options(wanted)), wanted);
  } catch (const VError& e) {
    return failure(vips_failure(e) + ": '" + path + "'");
  }
}

ThumbnailOutcome vips_thumbnail_of_bytes(const std::string& bytes, const ThumbnailSpec& wanted) {
  try {
    const PictureFormat format = picture_format(std::string_view(bytes).substr(0, kFormatHeadSize));
    const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    const bool magick = (format == PictureFormat::bmp || format == PictureFormat::ico) && loader &&
                        starts_with(loader, "VipsForeignLoadMagick");
    if (!magick && !own_loader_for(format, loader)) {
      vips_error_clear();
      return failure("not a picture in a known raster format");
    }
    // The blob borrows the bytes: the picture is encoded whole before they go.
    VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
    ThumbnailOutcome out;
    try {
      out = encode(VImage::thumbnail_buffer(blob, wanted.longest_side, shrink_options(wanted)), wanted);
    } catch (...) {
      vips_area_unref(VIPS_AREA(blob));
      throw;
    }
    vips_area_unref(VIPS_AREA(blob));
    return out;
  } catch (const VError& e) {
    return failure(vips_failure(e));
  }
}

std::optional<std::map<std::string, std::string>> vips_png_text(const std::string& path) {
  if (picture_format(file_head(path)) != PictureFormat::png) return std::nullopt;
  try {
    // The header alone: the text chunks before the pixels come with it.
    VImage png = VImage::pngload(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    std::map<std::string, std::string> texts;
    gchar** fields = vips_image_get_fields(png.get_image());
    for (gchar** field = fields; *field; ++field) {
      std::string_view name = *field;
      if (!starts_with(name, "png-comment-")) continue;
      // "png-comment-<n>-<key>"
      std::size_t dash = name.find('-', std::strlen("png-comment-"));
      if (dash == std::string_view::npos) continue;
      const char* text = nullptr;
      if (vips_image_get_string(png.get_image(), *field, &text) == 0 && text) {
        texts.emplace(std::string(name.substr(dash + 1)), text);
      }
    }
    g_strfreev(fields);
    vips_error_clear();
    return texts;
  } catch (const VError& e) {
    vips_failure(e);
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
    vips_failure(e);
    return std::nullopt;
  }
}

}  // namespace mirval
