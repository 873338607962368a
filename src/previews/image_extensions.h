#pragma once

// The extensions that count as images, and the families of the vector and
// CAD ones that are shown apart from raster pictures. Extensions are lower
// case with their dot; a file's extension is lower-cased (letter_case.h)
// before it is looked up. The previews, the service and the engine all read
// these from here, so a new extension or family is added in one place.

#include <array>
#include <string_view>

namespace mirval {

inline constexpr std::array<std::string_view, 19> SUPPORTED_EXTENSIONS = {
    ".gif", ".ico", ".jpe", ".jpg", ".tif", ".avif", ".jfif", ".jpeg", ".tiff", ".webp",
    ".ai",  ".bmp", ".cdr", ".cdt", ".dwg", ".dxf",  ".eps",  ".png",  ".svg",
};

// True when `lowered_extension` (".jpg") is one of SUPPORTED_EXTENSIONS.
constexpr bool is_supported_extension(std::string_view lowered_extension) {
  for (std::string_view e : SUPPORTED_EXTENSIONS) {
    if (e == lowered_extension) return true;
  }
  return false;
}

// `none` for every other extension: raster images, the empty extension and
// extensions that are no image's at all.
enum class VectorFamily { none, cad, corel, postscript, svg };

// The family of `lowered_extension`: CAD drawings (".dwg", ".dxf"),
// CorelDRAW (".cdr", ".cdt"), PostScript vector (".eps", ".ai") or SVG
// (".svg"). The first three carry an embedded preview picture; SVG is sent
// as it is stored.
constexpr VectorFamily vector_family(std::string_view lowered_extension) {
  if (lowered_extension == ".dwg" || lowered_extension == ".dxf") return VectorFamily::cad;
  if (lowered_extension == ".cdr" || lowered_extension == ".cdt") return VectorFamily::corel;
  if (lowered_extension == ".eps" || lowered_extension == ".ai") return VectorFamily::postscript;
  if (lowered_extension == ".svg") return VectorFamily::svg;
  return VectorFamily::none;
}

}  // namespace mirval
