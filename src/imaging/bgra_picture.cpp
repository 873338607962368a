/*
 * Turns, mirrors and freely rotates decoded pictures in memory, each result a new picture while
 * the input stays untouched. Lossless edits and orientation tags share one table of eight
 * transforms, which copies whole pixels through a coordinate mapping. Free rotation stands apart:
 * it sizes a new canvas, maps each output pixel back into the source and blends four neighbours
 * there.
 */
#include "imaging/bgra_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace mirval {

namespace {

// out(x, y) = in(source(x, y)), for the eight ways to lay a grid on itself.
template <class Source>
BgraPicture remapped(const BgraPicture& in, int width, int height, Source source) {
  BgraPicture out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto [sx, sy] = source(x, y);
      std::memcpy(out.at(x, y), in.at(sx, sy), 4);
    }
  }
  return out;
}

// The picture under one of the eight tag transforms, numbered as the tags.
BgraPicture transformed(const BgraPicture& in, int tag) {
  // Here w and h are the input's size, so tags 5 to 8 pass them swapped for the output. With tag
  // 6, a 3 by 2 picture becomes 2 by 3; output (1, 0) reads source (0, 0), so the top-left pixel
  // ends up top right, a clockwise turn.
  const int w = in.width, h = in.height;
  switch (tag) {
    case 2: return remapped(in, w, h, [&](int x, int y) { return std::pair{w - 1 - x, y}; });
    case 3:
      return remapped(in, w, h, [&](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; });
    case 4: return remapped(in, w, h, [&](int x, int y) { return std::pair{x, h - 1 - y}; });
    case 5: return remapped(in, h, w, [&](int x, int y) { return std::pair{y, x}; });
    case 6: return remapped(in, h, w, [&](int x, int y) { return std::pair{y, h - 1 - x}; });
    case 7:
      return remapped(in, h, w, [&](int x, int y) { return std::pair{w - 1 - y, h - 1 - x}; });
    case 8: return remapped(in, h, w, [&](int x, int y) { return std::pair{w - 1 - y, x}; });
    default: return in;
  }
}

}  // namespace

BgraPicture moved_picture(const BgraPicture& in, LosslessEdit edit) {
  switch (edit) {
    case LosslessEdit::turn_clockwise: return transformed(in, 6);
    case LosslessEdit::turn_half: return transformed(in, 3);
    case LosslessEdit::turn_counter_clockwise: return transformed(in, 8);
    case LosslessEdit::mirror_left_right: return transformed(in, 2);
    case LosslessEdit::mirror_top_bottom: return transformed(in, 4);
    case LosslessEdit::none: break;
  }
  return in;
}

BgraPicture upright_picture(const BgraPicture& in, int tag) {
  return transformed(in, tag >= 1 && tag <= 8 ? tag : 1);
}

BgraPicture rotated_picture(const BgraPicture& in, double degrees, bool transparent) {
  const double radians = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(radians), s = std::sin(radians);
  const int w = in.width, h = in.height;
  BgraPicture out;
  // The bounding box of the turned picture: 3 by 2 at 90 degrees gives 2 by 3. At least one pixel
  // is kept each way, however thin the result.
  out.width = std::max(1, static_cast<int>(std::lround(std::abs(w * c) + std::abs(h * s))));
  out.height = std::max(1, static_cast<int>(std::lround(std::abs(w * s) + std::abs(h * c))));
  out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);

  // Premultiplied samples of the source, so that transparent pixels lend
  // no colour to their neighbours; outside the picture: the corner colour.
  const float corner_alpha = transparent ? 0.0f : 1.0f;
  auto sample = [&](int x, int y, float* bgra) {
    if (x < 0 || y < 0 || x >= w || y >= h) {
      bgra[0] = bgra[1] = bgra[2] = 0;
      bgra[3] = corner_alpha;
      return;
    }
    const std::uint8_t* p = in.at(x, y);
    const float a = p[3] / 255.0f;
    for (int i = 0; i < 3; ++i) bgra[i] = p[i] / 255.0f * a;
    bgra[3] = a;
  };
  // A visual counter-clockwise turn with rows running down: each output
  // pixel's centre, turned back, lands on the source.
  const double cx_out = out.width / 2.0, cy_out = out.height / 2.0;
  const double cx_in = w / 2.0, cy_in = h / 2.0;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const double dx = x + 0.5 - cx_out, dy = y + 0.5 - cy_out;
      // The half pixels move between pixel indices and pixel centres. Turning 3 by 2 by 90
      // degrees, output (0, 0) has dx -0.5 and dy -1, which gives source (2, 0): the top-right
      // pixel comes to the top left.
      const double sx = c * dx - s * dy + cx_in - 0.5;
      const double sy = s * dx + c * dy + cy_in - 0.5;
      // floor, since a cast alone would round towards zero: -0.25 must give cell -1 with fraction
      // 0.75, so that border pixels blend with the outside colour.
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      const float fx = static_cast<float>(sx - x0), fy = static_cast<float>(sy - y0);
      float a[4], b[4], d[4], e[4], mixed[4];
      sample(x0, y0, a);
      sample(x0 + 1, y0, b);
      sample(x0, y0 + 1, d);
      sample(x0 + 1, y0 + 1, e);
      for (int i = 0; i < 4; ++i) {
        const float top = a[i] + (b[i] - a[i]) * fx;
        const float bottom = d[i] + (e[i] - d[i]) * fx;
        mixed[i] = top + (bottom - top) * fy;
      }
      std::uint8_t* o = out.at(x, y);
      const float alpha = mixed[3];
      for (int i = 0; i < 3; ++i) {
        // Undoes the premultiplication, as the picture stores straight alpha. Zero alpha has no
        // colour to recover and would divide by zero, so it gives black.
        const float straight = alpha > 0 ? mixed[i] / alpha : 0.0f;
        o[i] = static_cast<std::uint8_t>(std::clamp(std::lround(straight * 255.0f), 0L, 255L));
      }
      o[3] = static_cast<std::uint8_t>(std::clamp(std::lround(alpha * 255.0f), 0L, 255L));
    }
  }
  return out;
}

}  // namespace mirval
