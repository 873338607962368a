#pragma once

// Little-endian field reads and the Windows bitmap file header that turns a
// bare DIB (as drawings and CorelDRAW files store their previews) into a
// ".bmp" file a browser can show.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirval {

// The caller makes sure the bytes hold the field.
inline std::uint16_t read_le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t read_le32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

// "BM" + file size + reserved 0 + pixel-data offset, then the DIB unchanged.
// The pixel offset skips the info header, the colour masks that follow a
// 40-byte header with bit-field compression, and the colour table. No value
// when the DIB's header is not one of the known sizes or the DIB is too
// short to hold its header, masks and colour table.
std::optional<std::string> bmp_file_from_dib(std::string_view dib);

}  // namespace mirval
