/*
 * Builds small picture files in memory whose headers can announce far more pixels than the data
 * after them holds. Little helpers append integers in the byte order each format wants, and the
 * chunk and segment writers add lengths and checksums. A body is finished before it is wrapped,
 * because its length is taken from the finished string. Literals containing a NUL carry an
 * explicit length, or they would end at the first NUL.
 */
#include "support/bombs.h"

#include <array>

namespace mirval::testing {

namespace {

void le16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void le24(std::string& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  out += static_cast<char>((v >> 16) & 0xFF);
}
void le32(std::string& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}
void be16(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void be32(std::string& out, std::uint32_t v) {
  be16(out, v >> 16);
  be16(out, v & 0xFFFF);
}

// Works bit by bit, without a table: 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is mixed in just for a set bit.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts the data alone, while the checksum also covers the type, so an empty IEND
// still has one to compute.
std::string png_chunk(const std::string& type, const std::string& data) {
  std::string out;
  be32(out, static_cast<std::uint32_t>(data.size()));
  out += type + data;
  be32(out, crc32(type + data));
  return out;
}

// A zlib stream of one stored block.
std::string zlib_stored(const std::string& data) {
  // The block length has 16 bits, so data may hold at most 65535 bytes. Its complement follows: 64
  // bytes give 0x0040 and 0xFFBF.
  std::string out = "\x78\x01";
  out += '\x01';
  le16(out, static_cast<std::uint32_t>(data.size()));
  le16(out, static_cast<std::uint32_t>(~data.size() & 0xFFFF));
  out += data;
  // Adler-32 over the unpacked bytes: for 64 zero bytes a stays 1 and b reaches 64, giving
  // 0x00400001.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  be32(out, b << 16 | a);
  return out;
}

void jpeg_segment(std::string& out, unsigned marker, const std::string& body) {
  out += '\xFF';
  out += static_cast<char>(marker);
  // The length includes its own two bytes but not the marker: a body of 65 bytes is written as 67.
  be16(out, static_cast<std::uint32_t>(body.size() + 2));
  out += body;
}

void riff_chunk(std::string& out, const std::string& type, const std::string& body) {
  out += type;
  le32(out, static_cast<std::uint32_t>(body.size()));
  out += body;
  // Chunks start at even offsets; the pad byte is not counted in the size.
  if (body.size() % 2) out += '\0';
}

// Each frame's data holds one pixel whatever size the frame declares. Its codes are three bits
// wide, packed from the lowest bit up, so 4, 0 and 5 become 0x44 0x01.
std::string gif(std::uint16_t width, std::uint16_t height, int frames, std::uint16_t frame_width,
                std::uint16_t frame_height) {
  std::string out = "GIF89a";
  le16(out, width);
  le16(out, height);
  out += std::string("\x00\x00\x00", 3);  // no global colour table
  for (int i = 0; i < frames; ++i) {
    out += '\x2C';
    le16(out, 0);
    le16(out, 0);
    le16(out, frame_width);
    le16(out, frame_height);
    out += '\x00';
    // Code size 2, one sub-block: clear, pixel 0, end.
    out += std::string("\x02\x02\x44\x01\x00", 5);
  }
  out += '\x3B';
  return out;
}

}  // namespace

std::string gif_declaring(std::uint16_t width, std::uint16_t height) {
  return gif(width, height, 1, width, height);
}

std::string gif_of_frames(std::uint16_t width, std::uint16_t height, int frames) {
  return gif(width, height, frames, 1, 1);
}

// At three bytes a pixel, a row 65535 wide needs 196606 bytes with its filter byte, while the IDAT
// chunk unpacks to 64.
std::string png_declaring(std::uint32_t width, std::uint32_t height, bool interlaced) {
  std::string ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00", 4);
  ihdr += interlaced ? '\x01' : '\x00';
  return "\x89PNG\r\n\x1A\n" + png_chunk("IHDR", ihdr) +
         png_chunk("IDAT", zlib_stored(std::string(64, '\0'))) + png_chunk("IEND", "");
}

std::string jpeg_declaring(std::uint16_t width, std::uint16_t height, bool progressive) {
  std::string out = "\xFF\xD8";
  jpeg_segment(out, 0xDB, '\x00' + std::string(64, '\x01'));
  std::string frame = "\x08";
  be16(frame, height);
  be16(frame, width);
  frame += std::string("\x01\x01\x11\x00", 4);
  jpeg_segment(out, progressive ? 0xC2 : 0xC0, frame);
  // One code of one bit in each table: a DC difference of 0, and the end of block.
  std::string counts = std::string("\x01", 1) + std::string(15, '\0');
  jpeg_segment(out, 0xC4, '\x00' + counts + '\x00');
  jpeg_segment(out, 0xC4, '\x10' + counts + '\x00');
  // Baseline: every coefficient; progressive: its DC scan.
  jpeg_segment(out, 0xDA,
               std::string("\x01\x01\x00\x00", 4) +
                   (progressive ? std::string("\x00\x00", 2) : std::string("\x3F\x00", 2)));
  // The one-bit code is 0, so these 256 bits hold 128 baseline blocks of two codes each, or 256
  // blocks of the progressive DC scan.
  out += std::string(32, '\0');
  out += "\xFF\xD9";
  return out;
}

std::string tiff_declaring(std::uint16_t width, std::uint16_t height) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  // Header, entry count, eight entries of 12 bytes and the link to a next directory put the strip
  // at byte 110. A new entry changes this sum and the array size, and tags must stay in ascending
  // order.
  const std::uint32_t data_at = 8 + 2 + 8 * 12 + 4;
  const std::array<Entry, 8> entries{{{256, 3, width},
                                      {257, 3, height},
                                      {258, 3, 8},
                                      {259, 3, 1},
                                      {262, 3, 1},
                                      {273, 4, data_at},
                                      {277, 3, 1},
                                      {279, 4, 16}}};
  std::string out = std::string("II*\0", 4);
  le32(out, 8);
  le16(out, static_cast<std::uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    le16(out, e.tag);
    le16(out, e.type);
    le32(out, 1);
    if (e.type == 3) {
      le16(out, e.value);
      le16(out, 0);
    } else {
      le32(out, e.value);
    }
  }
  le32(out, 0);
  out += std::string(16, '\0');
  return out;
}

std::string webp_canvas_declaring(std::uint32_t width, std::uint32_t height) {
  // A lossless 1 x 1 picture.
  const std::string vp8l("\x2f\x00\x00\x00\x00\x07\x10\x11\xfd\x0f\x44\x44\xff\x03", 14);
  std::string body = "WEBP";
  std::string header("\x02\x00\x00\x00", 4);  // animated
  // The canvas is stored as size minus one in 24 bits: 1 to 16777216 fit, and 0 would wrap to the
  // largest.
  le24(header, width - 1);
  le24(header, height - 1);
  riff_chunk(body, "VP8X", header);
  riff_chunk(body, "ANIM", std::string(6, '\0'));
  std::string frame;
  le24(frame, 0);
  le24(frame, 0);
  le24(frame, 0);
  le24(frame, 0);
  le24(frame, 100);
  frame += '\0';
  riff_chunk(frame, "VP8L", vp8l);
  riff_chunk(body, "ANMF", frame);
  std::string out = "RIFF";
  // The RIFF size covers the WEBP tag but not the eight bytes before it, so the tag is part of
  // body.
  le32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

}  // namespace mirval::testing
