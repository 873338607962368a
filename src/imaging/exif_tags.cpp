/*
 * Reads a picture's EXIF through exiv2, either as a list of names and texts or as one encoded
 * block, checks such a block, and writes one into an existing file. Each of these entry points
 * runs the one-time library set-up before it uses exiv2. The two readers turn exiv2's failures
 * into an empty or partial result, whereas the writer throws: invalid_argument for a block that
 * cannot be decoded, runtime_error for trouble with the file.
 */
#include "imaging/exif_tags.h"

#include "platform/utf8_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>

// exiv2 0.27 hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"  // for the uses below, too

namespace mirval {

namespace {

// The length is given explicitly because the two closing NUL bytes belong to the header; a view
// built from the bare literal would stop at the first of them.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};

void init_exiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);  // the service runs quietly
    Exiv2::XmpParser::initialize();                // once, before any thread reads XMP
    Exiv2::enableBMFF(true);                       // HEIF and AVIF
  });
}

bool is_kept_group(const std::string& group) {
  return group == "Image" || group == "Photo" || group == "GPSInfo";
}

// Tags that hold offsets or byte counts describe the layout of the file they stand in and tell a
// reader of the tag list nothing about the picture.
bool is_left_out(const std::string& name) {
  for (std::string_view n : {"ExifTag", "GPSTag", "InteroperabilityTag", "SubIFDs", "StripOffsets",
                             "StripByteCounts", "TileOffsets", "TileByteCounts"}) {
    if (name == n) return true;
  }
  return false;
}

// exiv2 names a tag it does not know "0x" and four hex digits.
bool is_unknown_name(const std::string& name) {
  if (name.size() != 6 || name.compare(0, 2, "0x") != 0) return false;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

std::string shortest(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// The value's text, or false when none can be made (a byte string, an empty
// list of numbers).
bool value_text(const Exiv2::Exifdatum& datum, std::string& out) {
  const Exiv2::Value& value = datum.value();
  switch (value.typeId()) {
    case Exiv2::asciiString: {
      out = value.toString();
      // EXIF text is stored with a closing NUL, which may survive in the string; one is dropped.
      // Text that is then empty still counts as a value.
      if (!out.empty() && out.back() == '\0') out.pop_back();
      return true;
    }
    case Exiv2::unsignedByte:
    case Exiv2::undefined: return false;
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedRational:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedRational:
    case Exiv2::tiffIfd:
    case Exiv2::unsignedLongLong:
    case Exiv2::signedLongLong:
    case Exiv2::tiffIfd8:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble: {
      // Several numbers are joined by single spaces, so three rationals come out as "41/1 0/1
      // 30/1". Floating-point types go through shortest() instead of exiv2's own formatting.
      const long count = value.count();
      if (count <= 0) return false;
      out.clear();
      for (long i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        if (value.typeId() == Exiv2::tiffDouble) {
          out += shortest(static_cast<const Exiv2::ValueType<double>&>(value).value_.at(i));
        } else if (value.typeId() == Exiv2::tiffFloat) {
          out += shortest(static_cast<const Exiv2::ValueType<float>&>(value).value_.at(i));
        } else {
          out += value.toString(i);  // digits, or "n/d" for rationals
        }
      }
      return true;
    }
    default: return false;
  }
}

std::size_t maker_note_tags(const Exiv2::ExifData& data) {
  return static_cast<std::size_t>(
      std::count_if(data.begin(), data.end(), [](const Exiv2::Exifdatum& d) {
        return Exiv2::ExifTags::isMakerGroup(d.groupName());
      }));
}

// Written anew into a new layout, a maker note whose directories point at
// data outside it (Olympus's preview image, for one) comes out unreadable.
// Such a note is left out rather than written broken.
void drop_maker_note_exiv2_cannot_write(Exiv2::ExifData& data) {
  // A trial run in memory: the tags are encoded and decoded again, and the note counts as writable
  // only when as many maker tags come back as went in. Little-endian serves for the trial whatever
  // the file uses.
  const std::size_t before = maker_note_tags(data);
  if (before == 0) return;
  Exiv2::ExifData written;
  try {
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, data);
    Exiv2::ExifParser::decode(written, blob.data(), static_cast<std::uint32_t>(blob.size()));
  } catch (const Exiv2::AnyError&) {
    // An empty result counts zero maker tags, which differs from `before`, so a failed trial also
    // leads to the note's removal.
    written.clear();
  }
  if (maker_note_tags(written) == before) return;
  // Both the decoded maker tags and the raw MakerNote tag must go, or the note would still be
  // written. erase() returns the next element, so only the other branch advances.
  for (auto it = data.begin(); it != data.end();) {
    const std::string group = it->groupName();
    if (Exiv2::ExifTags::isMakerGroup(group) || it->key() == "Exif.Photo.MakerNote") {
      it = data.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

ExifTags read_exif_tags(const std::string& path) {
  ExifTags tags;
  try {
    init_exiv2();
#ifdef _WIN32
    // A narrow name is read in the ANSI code page there: the wide one names every file.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(fs_path(path).wstring(), false);
#else
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path, false);
#endif
    if (image.get() == nullptr) return tags;
    image->readMetadata();
    for (const Exiv2::Exifdatum& datum : image->exifData()) {
      try {
        if (!is_kept_group(datum.groupName())) continue;
        std::string name = datum.tagName();
        if (is_left_out(name)) continue;
        // An unknown tag is listed under its decimal number: "0xea1c" becomes "59932".
        if (is_unknown_name(name)) name = std::to_string(datum.tag());
        std::string text;
        if (!value_text(datum, text)) continue;
        // Names are unique in the list although the group is not kept: when Image and Photo both
        // hold a name, the later value replaces the earlier one but stays at the earlier one's
        // position.
        auto same =
            std::find_if(tags.begin(), tags.end(), [&](const auto& t) { return t.first == name; });
        if (same != tags.end()) {
          same->second = std::move(text);
        } else {
          tags.emplace_back(std::move(name), std::move(text));
        }
      } catch (const std::exception&) {
        // This tag's text cannot be made; the others still count.
      }
    }
  } catch (const std::exception&) {
    // No EXIF, or none exiv2 can read: the tags so far stand.
  }
  return tags;
}

std::string read_exif_block(const std::string& path) {
  try {
    init_exiv2();
#ifdef _WIN32
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(fs_path(path).wstring(), false);
#else
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path, false);
#endif
    if (image.get() == nullptr) return {};
    image->readMetadata();
    if (image->exifData().empty()) return {};
    Exiv2::Blob blob;
    // The file's own byte order is kept; when exiv2 reports anything other than big-endian, the
    // block is little-endian.
    Exiv2::ExifParser::encode(
        blob, image->byteOrder() == Exiv2::bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian,
        image->exifData());
    return std::string(blob.begin(), blob.end());
  } catch (const std::exception&) {
    return {};
  }
}

// An empty but well-formed block also gives false, since at least one tag must come out. The
// "Exif" header in front is optional, as it is for write_exif_block.
bool exif_block_readable(std::string_view block) {
  init_exiv2();
  if (block.substr(0, kExifHeader.size()) == kExifHeader) block.remove_prefix(kExifHeader.size());
  try {
    Exiv2::ExifData data;
    Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(block.data()),
                              static_cast<std::uint32_t>(block.size()));
    return !data.empty();
  } catch (const Exiv2::AnyError&) {
    return false;
  }
}

// Adapts the block to the picture already stored at `path`, then replaces that file's EXIF with
// it. The block is decoded before the file is touched, so a bad one changes nothing on disk.
void write_exif_block(const std::string& path, std::string_view block, int orientation, int width,
                      int height) {
  init_exiv2();
  if (block.substr(0, kExifHeader.size()) == kExifHeader) block.remove_prefix(kExifHeader.size());
  Exiv2::ExifData data;
  try {
    Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(block.data()),
                              static_cast<std::uint32_t>(block.size()));
  } catch (const Exiv2::AnyError& e) {
    throw std::invalid_argument(std::string("EXIF block: ") + e.what());
  }
  // The embedded thumbnail is not remade for the picture being written, so it is removed rather
  // than carried over.
  Exiv2::ExifThumb(data).erase();
  const Exiv2::ExifKey orientation_key("Exif.Image.Orientation");
  // A missing orientation already means 1, so the tag is added only for another value. One that is
  // present is always overwritten, or a viewer could turn the picture by the block's old value.
  if (data.findKey(orientation_key) != data.end() || orientation != 1) {
    data["Exif.Image.Orientation"] = static_cast<std::uint16_t>(orientation);
  }
  // The recorded size is corrected where the block has it and not added where it does not.
  for (const auto& [key, value] : {std::pair{"Exif.Photo.PixelXDimension", width},
                                   std::pair{"Exif.Photo.PixelYDimension", height}}) {
    if (data.findKey(Exiv2::ExifKey(key)) != data.end())
      data[key] = static_cast<std::uint32_t>(value);
  }
  drop_maker_note_exiv2_cannot_write(data);
  // In memory, then written back here: exiv2 writing a file itself would
  // leave a temporary file of its own beside it.
  std::string bytes;
  {
    std::ifstream in(fs_path(path), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end is the normal outcome; a file that could not be opened fails this test
    // instead of going on as empty bytes.
    if (!in.good() && !in.eof())
      throw std::runtime_error("EXIF: the file cannot be read again: '" + path + "'");
  }
  try {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(bytes.data()), static_cast<long>(bytes.size()));
    // Read first so that the other metadata in the file, such as XMP, is written back along with
    // the new EXIF.
    image->readMetadata();
    image->setExifData(data);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();  // the new file, in memory
    const Exiv2::byte* written = io.mmap();
    bytes.assign(reinterpret_cast<const char*>(written), io.size());
    io.munmap();
  } catch (const Exiv2::AnyError& e) {
    throw std::runtime_error(std::string("EXIF: ") + e.what() + ": '" + path + "'");
  }
  // Truncating waits until the complete new file is in memory, so an exception from exiv2 leaves
  // the old file as it was.
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close(), because buffered bytes may reach the disk only then and a full disk
  // shows up there.
  if (!out) throw std::runtime_error("EXIF: the file cannot be written: '" + path + "'");
}

}  // namespace mirval
