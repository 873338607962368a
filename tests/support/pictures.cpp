/*
 * Builds four-coloured test pictures in memory, saves them through libvips, and turns a saved file
 * back into a short text of the colours seen in its quarters. Reading goes through shown, which
 * applies the orientation tag, so a tagged file and one whose pixels were really turned can be
 * compared by what a viewer sees. Writing and loading both call start first; mean_difference takes
 * images that are already loaded.
 */
#include "support/pictures.h"

#include <vector>

#include "imaging/image_library.h"

namespace mirval::testing {

using vips::VImage;

namespace {

void start() {
  // The library starts libvips on first use, as the program does.
  (void)default_image_library().probe("");
}

}  // namespace

void write_quarters(const std::string& path, int width, int height, int orientation) {
  start();
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool right = x >= width / 2, bottom = y >= height / 2;
      // Rows follow one another without padding, three bytes a pixel: at width 4, the pixel x=1,
      // y=2 starts at byte (2 * 4 + 1) * 3 = 27.
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
      const unsigned char r = (!right && !bottom) || (right && bottom) ? 255 : 0;
      const unsigned char g = right ? 255 : 0;
      const unsigned char b = bottom ? 255 : 0;
      p[0] = r, p[1] = g, p[2] = b;
    }
  }
  // new_from_memory only borrows the vector's bytes; copy_memory gives the image pixels of its
  // own.
  VImage image =
      VImage::new_from_memory(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR)
          .copy_memory();
  image = image.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  if (orientation != 0) image.set(VIPS_META_ORIENTATION, orientation);
  image.write_to_file(path.c_str());
}

VImage shown(const std::string& path) {
  start();
  return VImage::new_from_file(path.c_str(), VImage::option()->set("access", VIPS_ACCESS_RANDOM))
      .autorot();
}

std::string shown_quarters(const std::string& path) {
  VImage image = shown(path).copy_memory();
  auto at = [&image](int x, int y) {
    std::vector<double> p = image.getpoint(x, y);
    // A threshold, not equality, since a lossy format shifts the values: 250 still counts as on
    // and 5 as off.
    auto on = [](double v) { return v > 128; };
    const bool r = on(p[0]), g = on(p[1]), b = on(p[2]);
    if (r && !g && !b) return 'R';
    if (!r && g && !b) return 'G';
    if (!r && !g && b) return 'B';
    if (r && g && b) return 'W';
    return '?';
  };
  // Quarter middles lie far from the colour borders, where lossy formats blend: an 8 x 8 picture
  // is read at 2 and 6, its border being at 4.
  const int w = image.width(), h = image.height();
  return std::string{at(w / 4, h / 4), at(3 * w / 4, h / 4), '/', at(w / 4, 3 * h / 4),
                     at(3 * w / 4, 3 * h / 4)};
}

double mean_difference(const VImage& a, const VImage& b) {
  // The sign is dropped before averaging; otherwise +10 in one pixel and -10 in another would
  // cancel to 0.
  return (a.cast(VIPS_FORMAT_FLOAT) - b.cast(VIPS_FORMAT_FLOAT)).abs().avg();
}

}  // namespace mirval::testing
