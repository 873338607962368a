/*
 * Tells a picture's format from its leading bytes, then reads the few header fields that decoders
 * do not pass on. Opening a path leads to look_at(), which matches signatures in the first bytes
 * and throws for unknown content; the format found then picks which header parser runs. The
 * parsers fetch bytes through a ByteReader callback, so the same code serves open files and
 * pictures in memory. Pixel mode names come last, from the decoder's layout combined with those
 * header facts. No state is kept between calls.
 */
#include "imaging/picture_format.h"

#include <array>
#include <string>

namespace mirval {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Gives 0 when the four bytes do not all lie in the view, so a short header reads as zero instead
// of out of bounds. Callers count on 0 failing their tests: it is no BMP header size, for example.
std::uint32_t le32(std::string_view b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  // The cast through unsigned char keeps a byte such as 0xFF from being sign-extended, and the
  // widening to 32 bits comes before the shift, since a top byte of 0x80 or more would not fit a
  // signed int shifted by 24.
  auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
  };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}

std::uint32_t le16(std::string_view b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

std::uint32_t be32(std::string_view b, std::size_t at) {
  if (at + 4 > b.size()) return 0;
  auto u = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
  };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

bool is_bmp_header_size(std::uint32_t size) {
  // BITMAPCOREHEADER, the OS/2 2.x forms, BITMAPINFOHEADER and its V2 to V5.
  for (std::uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    if (size == known) return true;
  }
  return false;
}

// The ISO base media file brands: which of the two HEIF-based formats a
// file declares, by its major brand first, then its compatible brands.
PictureFormat brand_format(std::string_view head) {
  // Needs at least 16 bytes of head, which picture_format() checks before the call.
  auto is_any = [](std::string_view brand, std::initializer_list<std::string_view> set) {
    for (std::string_view b : set) {
      if (brand == b) return true;
    }
    return false;
  };
  const auto avif = {std::string_view("avif"), std::string_view("avis")};
  const auto hevc = {std::string_view("heic"), std::string_view("heix"), std::string_view("heim"),
                     std::string_view("heis"), std::string_view("hevc"), std::string_view("hevx")};
  const auto generic = {std::string_view("mif1"), std::string_view("msf1"),
                        std::string_view("miaf")};
  std::string_view major = head.substr(8, 4);
  if (is_any(major, avif)) return PictureFormat::avif;
  if (is_any(major, hevc)) return PictureFormat::heif;
  if (!is_any(major, generic)) return PictureFormat::unknown;
  // The box may claim more than was read, so the scan ends at whichever is shorter; a brand beyond
  // the bytes in head is not seen.
  std::size_t box_end = std::min<std::size_t>(be32(head, 0), head.size());
  // Bytes 12 to 15 hold the minor version, so the compatible brands start at 16. A box of 28 bytes
  // lists three, at 16, 20 and 24.
  for (std::size_t at = 16; at + 4 <= box_end; at += 4) {
    if (is_any(head.substr(at, 4), avif)) return PictureFormat::avif;
  }
  return PictureFormat::heif;  // a generic image file without an AV1 brand
}

std::string read_at(const ByteReader& in, std::uint64_t offset, std::size_t count) {
  return in(offset, count);
}

std::uint32_t be16(std::string_view b, std::size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]);
}

// The marker of a JPEG's frame header (SOF0 to SOF15), 0 where none is
// found: the segments before it are walked by their lengths, a bounded
// number of them.
unsigned jpeg_frame_marker(const ByteReader& in) {
  // Skips the two-byte start-of-image marker.
  std::uint64_t at = 2;
  for (int segment = 0; segment < 256; ++segment) {
    const std::string head = read_at(in, at, 4);
    if (head.size() < 4 || static_cast<unsigned char>(head[0]) != 0xFF) return 0;
    const unsigned marker = static_cast<unsigned char>(head[1]);
    // Any number of 0xFF bytes may precede a marker, so step one byte and look again. Each such
    // step also uses up one of the 256 rounds.
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    // 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic conditioning) lie in the same
    // range but are no frame headers.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return marker;
    if (marker == 0xD9 || marker == 0xDA) return 0;  // the end, or scans with no frame header
    // The stored length counts its own two bytes but not the marker's two. A segment at 2 with
    // length 16 puts the next marker at 20.
    at += 2 + be16(head, 2);
  }
  return 0;
}

// Photometric interpretation and bits per sample from a TIFF's first
// directory: a handful of reads wherever the directory lies.
HeaderFacts tiff_facts(const ByteReader& in) {
  HeaderFacts facts;
  std::string head = read_at(in, 0, 16);
  if (head.size() < 8) return facts;
  const bool little = head[0] == 'I';
  auto u16 = [little](std::string_view b, std::size_t at) -> std::uint64_t {
    if (at + 2 > b.size()) return 0;
    auto c = [&](std::size_t i) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(b[at + i]));
    };
    return little ? c(0) | c(1) << 8 : c(0) << 8 | c(1);
  };
  // Builds the value from its most significant byte down, so little-endian input is walked
  // backwards: 08 00 00 00 gives 8.
  auto un = [little](std::string_view b, std::size_t at, std::size_t n) -> std::uint64_t {
    if (at + n > b.size()) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t c = static_cast<unsigned char>(b[at + (little ? n - 1 - i : i)]);
      v = v << 8 | c;
    }
    return v;
  };
  // Version 43 is BigTIFF, with 64-bit offsets and counts; the classic version is 42.
  const bool big = u16(head, 2) == 43;
  if (big && head.size() < 16) return facts;
  const std::uint64_t ifd = big ? un(head, 8, 8) : un(head, 4, 4);
  // A classic entry is tag 2, type 2, count 4 and value 4 bytes, so the value sits at 8; BigTIFF
  // widens count and value to 8 each, which moves it to 12.
  const std::size_t count_size = big ? 8 : 2, entry_size = big ? 20 : 12, value_at = big ? 12 : 8;
  std::string count_bytes = read_at(in, ifd, count_size);
  const std::uint64_t entries = un(count_bytes, 0, count_size);
  // The cap bounds the next read, whatever count a damaged file claims: at most 4096 entries of 20
  // bytes, 81920 in all.
  if (entries == 0 || entries > 4096) return facts;
  std::string dir = read_at(in, ifd + count_size, static_cast<std::size_t>(entries) * entry_size);
  // 99 stands for a missing photometric tag; starting from 0 would pass for a real value and could
  // make the picture count as bilevel.
  std::uint64_t photometric = 99, bits = 0, samples = 1;
  for (std::size_t at = 0; at + entry_size <= dir.size(); at += entry_size) {
    // Type 3 (SHORT) has to be read as two bytes: a big-endian 1 is stored as 00 01 00 00, which
    // would come out as 65536 if read as four.
    const std::uint64_t tag = u16(dir, at), type = u16(dir, at + 2);
    const std::uint64_t n = un(dir, at + 4, big ? 8 : 4);
    // SHORT or LONG values that fit the entry are stored in it.
    std::uint64_t value = type == 3 ? u16(dir, at + value_at) : un(dir, at + value_at, 4);
    if (tag == 262) photometric = value;
    // With several samples the entry may hold an offset to the list instead of the depth: three
    // SHORTs take six bytes and do not fit a classic entry's four.
    if (tag == 258 && n == 1) bits = value;
    if (tag == 277) samples = value;
    if (tag == 259) facts.tiff_compression = static_cast<int>(value);
    if (tag == 278 || tag == 323) facts.tiff_rows_at_once = value;
    if (tag == 322) facts.tiff_tile_width = value;
  }
  facts.palette = photometric == 3;
  facts.bilevel = (photometric == 0 || photometric == 1) && bits == 1 && samples == 1;
  return facts;
}

}  // namespace

PictureFormat picture_format(std::string_view head) {
  if (starts_with(head, "\xFF\xD8\xFF")) return PictureFormat::jpeg;
  if (starts_with(head, "\x89PNG\r\n\x1A\n")) return PictureFormat::png;
  if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return PictureFormat::gif;
  // Two letters alone would match plain text too, so the size of the header that follows must also
  // be a known one.
  if (starts_with(head, "BM") && is_bmp_header_size(le32(head, 14))) return PictureFormat::bmp;
  // The explicit length of 4 is needed because these signatures contain a NUL, where a view made
  // from the bare literal would end.
  if (starts_with(head, std::string_view("II*\0", 4)) ||
      starts_with(head, std::string_view("MM\0*", 4)) ||
      starts_with(head, std::string_view("II+\0", 4)) ||
      starts_with(head, std::string_view("MM\0+", 4))) {
    return PictureFormat::tiff;
  }
  if (starts_with(head, "RIFF") && head.substr(8, 4) == "WEBP") return PictureFormat::webp;
  // An icon directory (type 1; cursors are type 2) with at least one image.
  if (starts_with(head, std::string_view("\0\0\1\0", 4)) && le16(head, 4) > 0 &&
      head.size() >= 22) {
    // 22 bytes are the six-byte directory header and one sixteen-byte entry.
    return PictureFormat::ico;
  }
  if (head.size() >= 16 && head.substr(4, 4) == "ftyp") return brand_format(head);
  return PictureFormat::unknown;
}

std::string_view picture_format_name(PictureFormat format) {
  switch (format) {
    case PictureFormat::jpeg: return "JPEG";
    case PictureFormat::png: return "PNG";
    case PictureFormat::gif: return "GIF";
    case PictureFormat::bmp: return "BMP";
    case PictureFormat::tiff: return "TIFF";
    case PictureFormat::webp: return "WEBP";
    case PictureFormat::ico: return "ICO";
    case PictureFormat::avif: return "AVIF";
    case PictureFormat::heif: return "HEIF";
    case PictureFormat::unknown: break;
  }
  return "";
}

HeaderFacts read_header_facts(PictureFormat format, const ByteReader& in) {
  HeaderFacts facts;
  switch (format) {
    case PictureFormat::png: {
      // Signature, then IHDR: length, type, width, height, bit depth, colour type.
      std::string ihdr = read_at(in, 0, 26);
      if (ihdr.size() < 26 || ihdr.substr(12, 4) != "IHDR") return facts;
      const int depth = static_cast<unsigned char>(ihdr[24]);
      const int colour = static_cast<unsigned char>(ihdr[25]);
      facts.palette = colour == 3;
      facts.bilevel = colour == 0 && depth == 1;
      // The interlace byte follows compression and filter at 26 and 27. It is read apart from the
      // rest, so a file that ends before it still keeps its palette and bilevel facts.
      const std::string interlace = read_at(in, 28, 1);
      facts.interlaced = interlace.size() == 1 && interlace[0] != 0;
      return facts;
    }
    case PictureFormat::gif:
      facts.palette = true;  // every GIF picture is indexed
      return facts;
    case PictureFormat::bmp: {
      std::string head = read_at(in, 0, 30);
      const std::uint32_t size = le32(head, 14);
      // The 12-byte core header has 16-bit dimensions, which puts its bit count at 24 instead of
      // 28. A file too short for the field gives 0, which the lower bound below keeps from
      // counting as a palette.
      const std::uint32_t bits = size == 12 ? le16(head, 24) : le16(head, 28);
      facts.palette = bits >= 1 && bits <= 8;
      return facts;
    }
    case PictureFormat::tiff: return tiff_facts(in);
    case PictureFormat::jpeg: {
      const unsigned marker = jpeg_frame_marker(in);
      facts.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      // A marker of 0, meaning no frame header was found, leaves both facts false.
      facts.arithmetic = marker >= 0xC9;
      return facts;
    }
    default: return facts;
  }
}

std::string_view pixel_mode_name(const PixelLayout& layout, const HeaderFacts& facts) {
  if (layout.cmyk) return "CMYK";
  // Tested before the band count because decoders expand palettes: a GIF handed over with three
  // bands is still "P", not "RGB".
  if (facts.palette) return "P";
  switch (layout.bands) {
    case 1:
      if (facts.bilevel) return "1";
      switch (layout.sample) {
        case SampleKind::unsigned8: return "L";
        case SampleKind::unsigned16: return "I;16";
        case SampleKind::integer32: return "I";
        case SampleKind::floating: return "F";
        case SampleKind::other: return "L";
      }
      return "L";
    case 2: return "LA";
    case 3: return "RGB";
    default: return layout.bands >= 4 ? "RGBA" : "";
  }
}

PictureFile look_at(const ReadableFile& file) {
  const std::string head = file.read_bytes(0, kFormatHeadSize);
  PictureFile out;
  out.format = picture_format(head);
  if (out.format == PictureFormat::unknown) {
    throw PictureError("not a picture in a known raster format: '" + file.path() + "'");
  }
  // The parser reads from the file again instead of from head, because a TIFF directory or a JPEG
  // frame header may lie far beyond the first bytes.
  out.facts = read_header_facts(out.format, [&file](std::uint64_t offset, std::size_t count) {
    return file.read_bytes(offset, count);
  });
  return out;
}

PictureFile look_at_bytes(std::string_view bytes) {
  PictureFile out;
  out.format = picture_format(bytes.substr(0, kFormatHeadSize));
  if (out.format == PictureFormat::unknown)
    throw PictureError("not a picture in a known raster format");
  out.facts = read_header_facts(out.format, [bytes](std::uint64_t offset, std::size_t count) {
    // substr() throws for a start past the end, and offsets taken from a damaged header can point
    // there; an empty string tells the parser that the picture has ended.
    if (offset >= bytes.size()) return std::string();
    return std::string(bytes.substr(static_cast<std::size_t>(offset), count));
  });
  return out;
}

OpenPicture open_picture(const Platform& platform, const std::string& path) {
  OpenedFile opened = platform.open_for_reading(path);
  if (!opened.file) throw PlatformError(opened.status);
  // The facts are read through the same open file that is returned, so they describe what the
  // decoder will read even if the path is replaced meanwhile. This must come before the move
  // below, which empties opened.file.
  PictureFile picture = look_at(*opened.file);
  return {std::move(opened.file), picture};
}

}  // namespace mirval
