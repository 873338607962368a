#include "imaging/vips/vips_thumbnailer.h"

#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>

#include <vips/vips8>

#include "platform/utf8_text.h"

namespace mirval {

namespace {

using vips::VError;
using vips::VImage;

void start_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("mirval") != 0) vips_error_clear();
    // Files change on disk between requests: a cached operation would
    // answer with the old picture.
    vips_cache_set_max(0);
  });
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether a loader libvips chose by the content may open it. ImageMagick
// reads hundreds of formats, some of them programs (MVG, MSL) or vectors:
// it gets only what starts as a BMP or an ICO.
bool loader_allowed(const char* loader, std::string_view head) {
  if (!loader) return false;
  std::string_view name = loader;
  for (std::string_view own : {"VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif",
                               "VipsForeignLoadGif", "VipsForeignLoadTiff", "VipsForeignLoadWebp",
                               "VipsForeignLoadHeif"}) {
    if (starts_with(name, own)) return true;
  }
  if (starts_with(name, "VipsForeignLoadMagick")) {
    bool bmp = starts_with(head, "BM");
    bool ico = head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0;
    return bmp || ico;
  }
  return false;
}

std::string file_head(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  return std::string(head, static_cast<std::size_t>(in.gcount()));
}

std::string vips_failure(const VError& e) {
  std::string text = e.what();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  vips_error_clear();
  return text.empty() ? "libvips could not read the picture" : text;
}

vips::VOption* shrink_options(const ThumbnailSpec& spec) {
  // A box of side x side: the longest side fits; never enlarged. The
  // orientation tag is applied (no_rotate stays false); a picture with a
  // colour profile, and CMYK, comes out in sRGB.
  return VImage::option()->set("height", spec.longest_side)->set("size", VIPS_SIZE_DOWN);
}

const std::set<std::string, std::less<>>& kept_fields() {
  static const std::set<std::string, std::less<>> kept{
      "width", "height", "bands", "format", "coding", "interpretation",
      "xoffset", "yoffset", "xres", "yres", "filename", "vips-loader"};
  return kept;
}

ThumbnailOutcome encode(VImage picture, const ThumbnailSpec& spec) {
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

  const bool jpeg = spec.format == ThumbnailFormat::browser && !picture.has_alpha();
  void* buffer = nullptr;
  std::size_t length = 0;
  if (jpeg) {
    // strip: no EXIF block, which libvips would otherwise write with an
    // orientation of its own.
    picture.write_to_buffer(".jpg", &buffer, &length,
                            VImage::option()->set("Q", 85)->set("strip", true));
  } else {
    int n = 0;
    for (const auto& [key, text] : spec.png_text) {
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

class VipsThumbnailer : public Thumbnailer {
 public:
  VipsThumbnailer() { start_vips(); }

  ThumbnailOutcome thumbnail(const std::string& path, const ThumbnailSpec& spec) override {
    try {
      if (!loader_allowed(vips_foreign_find_load(path.c_str()), file_head(path))) {
        vips_error_clear();
        return failure("no raster picture the library opens: '" + path + "'");
      }
      return encode(VImage::thumbnail(path.c_str(), spec.longest_side, shrink_options(spec)), spec);
    } catch (const VError& e) {
      return failure(vips_failure(e) + ": '" + path + "'");
    }
  }

  ThumbnailOutcome thumbnail_of_bytes(const std::string& bytes, const ThumbnailSpec& spec) override {
    try {
      if (!loader_allowed(vips_foreign_find_load_buffer(bytes.data(), bytes.size()),
                          std::string_view(bytes).substr(0, 4))) {
        vips_error_clear();
        return failure("no raster picture the library opens");
      }
      // The blob borrows the bytes: the picture is encoded whole before
      // they go.
      VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
      ThumbnailOutcome out;
      try {
        out = encode(VImage::thumbnail_buffer(blob, spec.longest_side, shrink_options(spec)), spec);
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

  std::optional<std::map<std::string, std::string>> png_text(const std::string& path) override {
    const char* loader = vips_foreign_find_load(path.c_str());
    if (!loader || !starts_with(loader, "VipsForeignLoadPng")) {
      vips_error_clear();
      return std::nullopt;
    }
    try {
      // The header alone: the text chunks before the pixels come with it.
      VImage png = VImage::new_from_file(path.c_str(),
                                         VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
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

  std::optional<std::string> blank_png(
      const std::vector<std::pair<std::string, std::string>>& png_text) override {
    try {
      ThumbnailSpec spec;
      spec.png_text = png_text;
      VImage blank = VImage::black(1, 1, VImage::option()->set("bands", 4))
                         .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
      ThumbnailOutcome out = encode(blank, spec);
      if (!out.picture) return std::nullopt;
      return std::move(out.picture->bytes);
    } catch (const VError& e) {
      vips_failure(e);
      return std::nullopt;
    }
  }

  void use_one_thread_per_picture() override { vips_concurrency_set(1); }
};

}  // namespace

Thumbnailer& vips_thumbnailer() {
  static VipsThumbnailer* thumbnailer = new VipsThumbnailer();
  return *thumbnailer;
}

}  // namespace mirval
