#pragma once

// A decoded picture as four 8-bit samples per pixel (blue, green, red,
// alpha; straight, not premultiplied alpha), row after row, and the edits
// the Windows backend makes on it in code of our own: WIC turns nothing but
// the vertical flip under Wine, and has no free rotation at all. Pure, so
// it is tested on every host.

#include <cstdint>
#include <vector>

#include "imaging/orientation.h"

namespace mirval {

struct BgraPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  std::uint8_t* at(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; }
  const std::uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
  }
};

// The stored pixels turned or mirrored by `edit`, without resampling.
BgraPicture moved_picture(const BgraPicture& in, LosslessEdit edit);

// The picture as a viewer shows it under orientation tag `tag` (1 to 8;
// anything else counts as 1).
BgraPicture upright_picture(const BgraPicture& in, int tag);

// The picture turned counter-clockwise by `degrees` (negative turns
// clockwise) on a canvas that holds all of it, sampled bilinearly on
// premultiplied samples; the corners are transparent when `transparent`,
// else opaque black.
BgraPicture rotated_picture(const BgraPicture& in, double degrees, bool transparent);

}  // namespace mirval
