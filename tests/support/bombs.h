#pragma once

// Picture files whose headers declare far more pixels than their bytes
// hold: a few dozen bytes that say 65535 x 65535. Made from their formats'
// own rules, byte by byte, so the tests and the fuzzers' seeds need no
// library to write them.

#include <cstdint>
#include <string>

namespace mirval::testing {

// A GIF of one frame of width x height (the decoder takes the screen's
// size from the frame where the screen is larger than any frame).
std::string gif_declaring(std::uint16_t width, std::uint16_t height);
// A GIF of `frames` frames of 1 x 1 pixel on a screen of width x height.
std::string gif_of_frames(std::uint16_t width, std::uint16_t height, int frames);
// An RGB PNG with one small IDAT chunk; Adam7-interlaced where asked.
std::string png_declaring(std::uint32_t width, std::uint32_t height, bool interlaced = false);
// A grey JPEG whose entropy data ends after a few blocks: baseline, or
// progressive (its first scan only).
std::string jpeg_declaring(std::uint16_t width, std::uint16_t height, bool progressive = false);
// A grey TIFF of one uncompressed strip of 16 bytes and no RowsPerStrip
// tag: one strip of the whole picture.
std::string tiff_declaring(std::uint16_t width, std::uint16_t height);
// An animated WebP whose canvas is width x height, with one frame of 1 x 1
// pixel (a lossless bitstream).
std::string webp_canvas_declaring(std::uint32_t width, std::uint32_t height);

}  // namespace mirval::testing
