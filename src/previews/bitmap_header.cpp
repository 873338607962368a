/*
 * Builds a bitmap file in memory by working out where the pixels start from the DIB's own header
 * fields, then writing a 14-byte file header before the unchanged DIB. Sizes are summed in 64
 * bits, so a huge colour count cannot wrap round and pass the final check.
 */
#include "previews/bitmap_header.h"

namespace mirval {

namespace {

constexpr std::uint64_t kFileHeaderSize = 14;

void append_le32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

}  // namespace

std::optional<std::string> bmp_file_from_dib(std::string_view dib) {
  if (dib.size() < 4) return std::nullopt;
  const std::uint32_t header_size = read_le32(dib, 0);
  std::uint64_t colour_table = 0;
  std::uint64_t masks = 0;
  if (header_size == 12) {
    // OS/2 core header: 16-bit dimensions, 3-byte colour table entries.
    if (dib.size() < 12) return std::nullopt;
    const std::uint16_t bit_count = read_le16(dib, 10);
    // At 8 bits per pixel this is 256 * 3 = 768 bytes; deeper images get no table.
    if (bit_count >= 1 && bit_count <= 8) colour_table = (std::uint64_t{1} << bit_count) * 3;
  } else if (header_size == 40 || header_size == 52 || header_size == 56 || header_size == 64 ||
             header_size == 108 || header_size == 124) {
    // This check comes before the reads below, which reach byte 35; the smallest header accepted
    // here has 40.
    if (dib.size() < header_size) return std::nullopt;
    const std::uint16_t bit_count = read_le16(dib, 14);
    const std::uint32_t compression = read_le32(dib, 16);
    const std::uint32_t colours_used = read_le32(dib, 32);
    // A stated count wins at any bit depth. Zero means a full table up to 8 bits per pixel: at 4
    // bits, 16 * 4 = 64 bytes.
    if (colours_used != 0) {
      colour_table = std::uint64_t{colours_used} * 4;
    } else if (bit_count >= 1 && bit_count <= 8) {
      colour_table = (std::uint64_t{1} << bit_count) * 4;
    }
    // Only the plain 40-byte header keeps its masks outside itself.
    if (header_size == 40 && compression == 3) masks = 12;
    if (header_size == 40 && compression == 6) masks = 16;
  } else {
    return std::nullopt;
  }
  // A 40-byte header at 8 bits per pixel with a full table gives 14 + 40 + 0 + 1024 = 1078.
  const std::uint64_t pixel_offset = kFileHeaderSize + header_size + masks + colour_table;
  const std::uint64_t file_size = kFileHeaderSize + dib.size();
  // Equality passes, so a DIB that ends right after its colour table is accepted. The size must
  // also fit the header's 32-bit field.
  if (pixel_offset > file_size || file_size > 0xFFFFFFFFu) return std::nullopt;

  std::string out;
  out.reserve(static_cast<std::size_t>(file_size));
  out += "BM";
  append_le32(out, static_cast<std::uint32_t>(file_size));
  append_le32(out, 0);
  append_le32(out, static_cast<std::uint32_t>(pixel_offset));
  out.append(dib);
  return out;
}

}  // namespace mirval
