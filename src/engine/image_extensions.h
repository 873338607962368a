#pragma once

// The extensions that count as images, lower case with their dot. A file's
// extension is lower-cased (letter_case.h) before it is looked up.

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

}  // namespace mirval
