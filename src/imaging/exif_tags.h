#pragma once

// EXIF through exiv2, the same tag names and value texts whichever backend
// decodes the pixels.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirval {

// Tag name to the value's text, in the order the block lists them; names unique.
using ExifTags = std::vector<std::pair<std::string, std::string>>;

// The tags of the file's first directory (IFD0), its Exif directory and its
// GPS directory, in exiv2's order, named as exiv2 names them without the
// group ("Make", "DateTimeOriginal", "GPSLatitude") or by the decimal tag
// number where it has no name. Left out: the directory pointers, the strip
// and tile tables (they grow with the pixel count), and byte strings (BYTE
// and UNDEFINED values). Texts lose their trailing NUL; integers are digits,
// rationals "n/d", floating values their shortest form, several values
// separated by blanks. A name that comes again keeps its first place and
// takes the later value. Reads only the metadata, never the pixel data.
// Never throws: a file without EXIF, or one exiv2 cannot read, gives none.
ExifTags read_exif_tags(const std::string& path);

// Replaces the EXIF of the picture file at `path` (JPEG or WebP) with
// `block`, the EXIF of the picture it was made from ("Exif\0\0" and a TIFF
// structure, or the structure alone): every tag kept, maker notes
// included, but without the thumbnail directory (IFD1), which shows the
// old picture; with `orientation` as the orientation tag (set where the
// block has one or where it is not 1) and the pixel dimension tags, where
// the block has them, set to `width` x `height`. The file's other metadata
// stays. Throws std::invalid_argument when exiv2 cannot decode the block
// (the file is then untouched; exif_block_readable() tells beforehand),
// std::runtime_error with exiv2's or the file system's text when the file
// cannot be rewritten (it may then be damaged: it is a temporary file the
// caller drops).
// True when exiv2 finds tags in `block` (with or without its "Exif\0\0" header).
bool exif_block_readable(std::string_view block);

void write_exif_block(const std::string& path, std::string_view block, int orientation, int width,
                      int height);

}  // namespace mirval
