#include "previews/dwg_preview.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "previews/bitmap_header.h"
#include "previews/byte_search.h"
#include "previews/input_file.h"

namespace mirval {

namespace {

constexpr std::uint64_t kHeadSize = 128;
constexpr std::uint64_t kScanWindow = 2097152;
constexpr std::uint64_t kMaxSection = 5242880;

// The drawing header keeps the address of its preview directory at offset 13.
// From R13 on the directory opens with this sentinel, then the directory's
// overall size (4 bytes), the entry count (1 byte) and per entry its code
// (1 byte), start and size (4 bytes each).
constexpr std::size_t kPreviewAddressField = 13;
constexpr std::string_view kPreviewSentinel(
    "\x1F\x25\x6D\x07\xD4\x36\x28\x28\x9D\x57\xCA\x3F\x9D\x44\x10\x2B", 16);
constexpr unsigned char kEntryBitmap = 2;
constexpr unsigned char kEntryPng = 6;

// The preview directory of the drawing, when its header names one. Drawings
// from R14 to R2010 keep a bare DIB there, newer ones a PNG; no drawing of
// those versions has a "BM" file header the scan could find.
MaybePreview read_preview_directory(InputFile& file, std::string_view head) {
  if (head.size() < kPreviewAddressField + 4) return std::nullopt;
  const std::uint64_t address = read_le32(head, kPreviewAddressField);
  const auto directory = file.read_at(address, kPreviewSentinel.size() + 5);
  if (!directory || directory->size() < kPreviewSentinel.size() + 5 ||
      std::string_view(*directory).substr(0, kPreviewSentinel.size()) != kPreviewSentinel) {
    return std::nullopt;
  }
  const std::uint64_t count = static_cast<unsigned char>((*directory)[kPreviewSentinel.size() + 4]);
  const auto entries = file.read_at(address + kPreviewSentinel.size() + 5, count * 9);
  if (!entries) return std::nullopt;

  for (std::size_t at = 0; at + 9 <= entries->size(); at += 9) {
    const auto code = static_cast<unsigned char>((*entries)[at]);
    if (code != kEntryBitmap && code != kEntryPng) continue;
    const std::uint64_t start = read_le32(*entries, at + 1);
    const std::uint64_t size = read_le32(*entries, at + 5);
    if (size == 0 || size > kMaxSection || start + size > file.size()) continue;
    const auto bytes = file.read_at(start, size);
    if (!bytes) return std::nullopt;
    if (bytes->size() != size) continue;
    if (code == kEntryPng) return Preview{*bytes, "image/png"};
    if (auto bmp = bmp_file_from_dib(*bytes)) return Preview{std::move(*bmp), "image/bmp"};
  }
  return std::nullopt;
}

bool is_pixel_offset(std::uint32_t value) {
  return value == 54 || value == 1078 || value == 14 || value == 40;
}

bool is_dib_header_size(std::uint32_t value) { return value == 40 || value == 108 || value == 124; }

// The first "BM" file header that passes all the tests and lies whole in the
// window. Candidates start no later than 54 bytes before the window's end.
// The cheapest refusal comes first: a window can hold a million candidates.
MaybePreview scan_for_bitmap(std::string_view window) {
  if (window.size() < 54) return std::nullopt;
  const std::string_view starts = window.substr(0, window.size() - 54 + 2);
  const std::size_t found = for_each_occurrence(starts, "BM", 0, [&](std::size_t p) {
    if (read_le32(window, p + 6) != 0) return false;
    if (!is_pixel_offset(read_le32(window, p + 10))) return false;
    if (!is_dib_header_size(read_le32(window, p + 14))) return false;
    const std::uint32_t size = read_le32(window, p + 2);
    return size > 200 && size < kMaxSection && p + std::uint64_t{size} <= window.size();
  });
  if (found == std::string_view::npos) return std::nullopt;
  return Preview{std::string(window.substr(found, read_le32(window, found + 2))), "image/bmp"};
}

// The first PNG signature and the first "IEND" after it, plus that chunk's
// CRC, cut at the window's end.
MaybePreview scan_for_png(std::string_view window) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1A\n", 8);
  const std::size_t start = find_bytes(window, kSignature);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t iend = find_bytes(window, "IEND", start);
  if (iend == std::string_view::npos) return std::nullopt;
  const std::size_t end = iend + 8 < window.size() ? iend + 8 : window.size();
  return Preview{std::string(window.substr(start, end - start)), "image/png"};
}

}  // namespace

MaybePreview extract_dwg_thumbnail(const std::string& file_path) {
  try {
    auto file = InputFile::open(file_path);
    if (!file) return std::nullopt;
    const auto head = file->read_at(0, kHeadSize);
    if (!head || std::string_view(*head).substr(0, 4) != "AC10") return std::nullopt;

    if (auto preview = read_preview_directory(*file, *head)) return preview;

    const auto window = file->read_at(0, kScanWindow);
    if (!window) return std::nullopt;
    if (auto bitmap = scan_for_bitmap(*window)) return bitmap;
    return scan_for_png(*window);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mirval
