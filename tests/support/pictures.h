#pragma once

// Generated pictures whose four quarters have known colours, and the picture
// as a viewer that honours the orientation tag shows it (libvips autorot).

#include <string>

#include <vips/vips8>

namespace mirval::testing {

// Quarters: top-left red, top-right green, bottom-left blue, bottom-right
// white. `suffix` picks the format (".png", ".jpg", ...). A non-zero
// `orientation` is written as the EXIF orientation tag.
void write_quarters(const std::string& path, int width, int height, int orientation = 0);

// The colours of the four quarters as shown, read at each quarter's middle:
// "RG/BW" for the picture as generated. '?' for a colour none of the four.
std::string shown_quarters(const std::string& path);

// The picture as shown: its orientation tag applied.
vips::VImage shown(const std::string& path);

// Mean absolute difference of two pictures of the same size and bands.
double mean_difference(const vips::VImage& a, const vips::VImage& b);

}  // namespace mirval::testing
