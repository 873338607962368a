/*
 * Checks extract_dwg_thumbnail on drawings assembled in memory and written to a temporary folder.
 * Two routes to a preview are covered. The first follows the address at offset 13 to a directory
 * whose entries locate a bitmap or a PNG. When that gives nothing, the first 2 MiB are scanned for
 * a plausible "BM" file header and then for a PNG signature. The helper drawing leaves the address
 * zero, so its files exercise the scan, while drawing_with_directory builds the first route.
 * Sample drawings are tried last, if their folder exists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/previews/preview_fixtures.h"
#include "previews/dwg_preview.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using test::le32;
using test::put;

// 2 * 1024 * 1024 bytes, the length of the scanned part. The directory route is not bound by it.
constexpr std::size_t kWindow = 2097152;

// A "BM" file header with the given fields, padded to `size` bytes (at least
// the 18 header bytes) with a recognisable fill.
std::string bitmap_file(std::uint32_t size, std::uint32_t reserved = 0,
                        std::uint32_t pixel_offset = 54, std::uint32_t dib_header = 40) {
  // The fields lie at offsets 2, 6, 10 and 14, little-endian. The first 14 bytes are the file
  // header, and the last field is the size that opens the DIB header. The defaults form a
  // candidate that passes when size is above 200.
  std::string bytes = "BM" + le32(size) + le32(reserved) + le32(pixel_offset) + le32(dib_header);
  // Lower-case filler cannot contain "BM", so a built bitmap holds just the one candidate at its
  // start.
  for (std::size_t i = bytes.size(); i < size; ++i)
    bytes.push_back(static_cast<char>('a' + i % 26));
  return bytes;
}

// A drawing of `size` bytes: "AC1015", no preview directory, zero filled.
std::string drawing(std::size_t size) {
  // Zero filling also clears the address field at offset 13, so no preview directory is found and
  // the scan decides the result.
  std::string bytes(size, '\0');
  put(bytes, 0, "AC1015");
  return bytes;
}

// Each test gets its own fixture object and with it its own temporary folder. Repeated calls of
// extract within a test use the same file name.
class DwgPreviewTest : public ::testing::Test {
 protected:
  MaybePreview extract(std::string_view bytes) {
    return extract_dwg_thumbnail(dir_.write("drawing.dwg", std::string(bytes)));
  }
  testing::TempDir dir_;
};

TEST_F(DwgPreviewTest, OnlyFilesBeginningWithAc10AreScanned) {
  const std::string bitmap = bitmap_file(300);
  struct Case {
    std::string head;
    bool found;
  } cases[] = {
      {"AC1015", true}, {"AC10", true},   {"AC1", false}, {"ac1015", false},
      {"AC11", false},  {" AC10", false}, {"", false},
  };
  for (const Case& c : cases) {
    // The same acceptable bitmap stands at 64 behind each head, so only the first four bytes
    // decide. "AC10" alone is enough, and letter case and position both matter.
    std::string bytes = c.head;
    put(bytes, 64, bitmap);
    const auto preview = extract(bytes);
    EXPECT_EQ(preview.has_value(), c.found) << "head \"" << c.head << "\"";
  }
  EXPECT_FALSE(extract("").has_value());
  EXPECT_FALSE(extract("AC1").has_value());
  EXPECT_FALSE(extract("AC10").has_value());
}

TEST_F(DwgPreviewTest, MissingFileOrFolderYieldsNoPreview) {
  EXPECT_FALSE(extract_dwg_thumbnail(dir_.sub("absent.dwg")).has_value());
  // A folder can exist under the given path and still not be readable as a file, so it has to end
  // in no preview as well.
  std::filesystem::create_directory(dir_.path() / "folder.dwg");
  EXPECT_FALSE(extract_dwg_thumbnail(dir_.sub("folder.dwg")).has_value());
}

TEST_F(DwgPreviewTest, PathIsUtf8Text) {
  std::string bytes = drawing(64);
  put(bytes, 64, bitmap_file(300));
  const auto preview = extract_dwg_thumbnail(dir_.write("Çizim ğüşİ 図面.dwg", std::string(bytes)));
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, bitmap_file(300));
}

TEST_F(DwgPreviewTest, BitmapFileHeaderFieldsDecideACandidate) {
  struct Case {
    const char* what;
    // Taken together, the cases ask for a size above 200, a zero reserved field, a pixel offset of
    // 14, 40, 54 or 1078 and a DIB header of 40, 108 or 124 bytes. Each refused row changes one
    // field from a passing one. The value 0x00010000 sets only the second of the two reserved
    // 16-bit words.
    std::uint32_t size, reserved, pixel_offset, dib_header;
    bool accepted;
  } cases[] = {
      {"size 200", 200, 0, 54, 40, false},
      {"size 201", 201, 0, 54, 40, true},
      {"offset 1078", 1200, 0, 1078, 40, true},
      {"offset 14", 300, 0, 14, 40, true},
      {"offset 40", 300, 0, 40, 40, true},
      {"offset 0", 300, 0, 0, 40, false},
      {"offset 55", 300, 0, 55, 40, false},
      {"offset 1077", 1200, 0, 1077, 40, false},
      {"dib header 108", 300, 0, 54, 108, true},
      {"dib header 124", 300, 0, 54, 124, true},
      {"dib header 12", 300, 0, 54, 12, false},
      {"dib header 56", 300, 0, 54, 56, false},
      {"reserved 1", 300, 1, 54, 40, false},
      {"second reserved word", 300, 0x00010000, 54, 40, false},
      {"size at the 5 MiB bound", 5242880, 0, 54, 40, false},
  };
  for (const Case& c : cases) {
    std::string bytes = drawing(32);
    // The written length is capped at 4096 so that the 5 MiB row needs no such buffer. The size
    // field is then set to the full claimed value.
    const std::string bitmap = bitmap_file(std::min<std::uint32_t>(c.size, 4096), c.reserved,
                                           c.pixel_offset, c.dib_header);
    std::string candidate = bitmap;
    put(candidate, 2, le32(c.size));
    put(bytes, 32, candidate);
    const auto preview = extract(bytes);
    ASSERT_EQ(preview.has_value(), c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(preview->mime_type, "image/bmp") << c.what;
      // Exactly the claimed number of bytes is returned, starting at the "B".
      EXPECT_EQ(preview->bytes, bytes.substr(32, c.size)) << c.what;
    }
  }
}

TEST_F(DwgPreviewTest, RefusedCandidateDoesNotHideALaterOne) {
  // The passing bitmap starts two bytes into a refused candidate, inside its
  // size field; the search must go on from just after each "BM".
  const std::string good = bitmap_file(300);
  std::string bytes = drawing(40);
  put(bytes, 40, "BM");
  // The outer candidate reads its size from the inner "BM" and the low half of 300, which gives
  // 0x012C4D42, more than 19 million, and is refused. Resuming 2 bytes later finds the inner one,
  // whereas skipping a whole header would step over it.
  put(bytes, 42, good);
  const auto preview = extract(bytes);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, good);

  // Several refusals of each kind before the passing one.
  std::string many = drawing(16);
  for (std::uint32_t reserved : {1u, 0u, 0u}) many += bitmap_file(210, reserved, 54, 56);
  many += bitmap_file(220, 0, 1077, 40);
  many += bitmap_file(230, 0, 54, 124);
  const auto later = extract(many);
  ASSERT_TRUE(later.has_value());
  // The four refused bitmaps are 210 or 220 bytes long, so 230 identifies the last one.
  EXPECT_EQ(later->bytes.size(), 230u);
}

TEST_F(DwgPreviewTest, BitmapMustLieWholeInTheFile) {
  std::string bytes = drawing(100);
  // The bitmap takes up bytes 100 to 399, so the file ends with it. An end equal to the file
  // length is allowed, and one byte less is not.
  put(bytes, 100, bitmap_file(300));
  EXPECT_TRUE(extract(bytes).has_value()) << "ending exactly at the end of the file";
  bytes.resize(bytes.size() - 1);
  EXPECT_FALSE(extract(bytes).has_value()) << "one byte short";
}

TEST_F(DwgPreviewTest, CandidatesNearTheEndOfTheWindowAreSafe) {
  // "BM" at every position of the last 60 bytes, with fields that would pass
  // if the window were longer; none of them may be read past the end.
  for (std::size_t tail = 60; tail >= 2; --tail) {
    std::string bytes = drawing(200);
    std::string candidate = bitmap_file(300).substr(0, tail);
    put(bytes, 200, candidate);
    EXPECT_FALSE(extract(bytes).has_value()) << tail << " bytes from the end";
  }
  // A window shorter than one header holds no candidate at all.
  for (std::size_t size = 22; size < 54; ++size) {
    // "BM" forms the last two bytes of a file of 22 to 53 bytes, less than the 54 bytes of a file
    // header and a 40-byte DIB header.
    std::string bytes = drawing(size - 2) + "BM";
    EXPECT_FALSE(extract(bytes).has_value()) << size;
  }
}

TEST_F(DwgPreviewTest, OnlyTheFirstTwoMebibytesAreScanned) {
  // A bitmap across the 2 MiB mark is refused, and the scan goes on with the
  // next "BM": here one that still fits inside the window.
  std::string bytes = drawing(kWindow + 4096);
  put(bytes, kWindow - 300, bitmap_file(400));
  // This one starts 40 bytes into the first bitmap and ends 59 bytes before the mark. It is found
  // only if the refused candidate's claimed length is not skipped.
  put(bytes, kWindow - 260, bitmap_file(201));
  auto preview = extract(bytes);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, bitmap_file(201));

  // Pictures wholly beyond the window are never found.
  std::string beyond = drawing(kWindow + 8192);
  put(beyond, kWindow + 16, bitmap_file(300));
  put(beyond, kWindow + 1024, test::make_png(4, 4));
  EXPECT_FALSE(extract(beyond).has_value());

  // Ending exactly at the mark is inside.
  std::string at_mark = drawing(kWindow + 100);
  put(at_mark, kWindow - 300, bitmap_file(300));
  EXPECT_TRUE(extract(at_mark).has_value());
}

TEST_F(DwgPreviewTest, PngIsCutAfterTheCrcOfItsFirstIend) {
  const std::string png = test::make_png(16, 9);
  std::string bytes = drawing(50);
  // The cut comes 8 bytes after the start of "IEND": 4 for the chunk type and 4 for its CRC. The
  // second "IEND" in the trailing text must not extend the picture.
  put(bytes, 50, png + "trailing bytes IEND again");
  auto preview = extract(bytes);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->mime_type, "image/png");
  EXPECT_EQ(preview->bytes, png);

  // An IEND before the signature does not count.
  std::string early_iend = drawing(50);
  // The search for the end has to start from the signature at 50. Taking the "IEND" at 20 would
  // place the end of the picture before its beginning.
  put(early_iend, 20, "IEND");
  put(early_iend, 50, png + "more bytes after the picture");
  preview = extract(early_iend);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, png);
}

TEST_F(DwgPreviewTest, PngWithoutIendYieldsNoPreview) {
  std::string bytes = drawing(50);
  const std::string png = test::make_png(16, 9);
  // The closing chunk is 12 bytes: a zero length, the type and the CRC. Removing it leaves a
  // signature with no end, which is not returned in part.
  put(bytes, 50, png.substr(0, png.size() - 12));
  EXPECT_FALSE(extract(bytes).has_value());
}

TEST_F(DwgPreviewTest, PngEndingInsideTheLastSevenBytesIsCutAtTheWindow) {
  const std::string png = test::make_png(16, 9);
  // One to four bytes of the CRC are removed and "IEND" itself stays. The picture is then returned
  // up to the end of the data and not refused.
  for (std::size_t missing = 1; missing <= 4; ++missing) {
    std::string bytes = drawing(50);
    put(bytes, 50, png.substr(0, png.size() - missing));
    const auto preview = extract(bytes);
    ASSERT_TRUE(preview.has_value()) << missing;
    EXPECT_EQ(preview->bytes, png.substr(0, png.size() - missing));
  }
  // The same at the 2 MiB mark of a larger file.
  std::string big = drawing(kWindow + 64);
  // Places the PNG so that its last 3 bytes fall past the mark. The file does contain them, but
  // the scan stops at the window, so they are absent from the result.
  put(big, kWindow - png.size() + 3, png);
  const auto preview = extract(big);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, png.substr(0, png.size() - 3));
}

TEST_F(DwgPreviewTest, PassingBitmapWinsOverAnEarlierPng) {
  std::string bytes = drawing(20);
  put(bytes, 20, test::make_png(8, 8));
  // The bitmap stands after the PNG in the file, so the result shows that the kind of picture
  // decides and not its position.
  bytes += bitmap_file(250);
  const auto preview = extract(bytes);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->mime_type, "image/bmp");
}

TEST_F(DwgPreviewTest, PngIsSearchedFromTheStartAfterAFailedBitmapScan) {
  std::string bytes = drawing(20);
  put(bytes, 20, test::make_png(8, 8));
  // The reserved value 7 makes the candidate fail. The PNG lies ahead of it, so its search cannot
  // continue from where the bitmap scan stopped.
  bytes += bitmap_file(250, 7);  // refused
  const auto preview = extract(bytes);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->mime_type, "image/png");
  EXPECT_EQ(preview->bytes, test::make_png(8, 8));
}

// --- The drawing's own preview directory -----------------------------------

struct Entry {
  // The tests use 1 for a header block, 2 for a DIB without a file header, 3 for WMF data and 6
  // for a PNG. Only 2 and 6 yield a preview.
  unsigned char code;
  std::string bytes;        // placed after the directory unless start is set
  // Zero means that the start is worked out from the layout, so an entry cannot be placed
  // explicitly at offset 0.
  std::uint32_t start = 0;  // explicit start, for entries that lie elsewhere
  std::uint32_t size = 0;   // explicit size, when it differs from bytes
};

// Must stand exactly at the address given in the header. Otherwise the directory is not used and
// the scan runs.
constexpr std::string_view kSentinel(
    "\x1F\x25\x6D\x07\xD4\x36\x28\x28\x9D\x57\xCA\x3F\x9D\x44\x10\x2B", 16);

// A drawing whose header points at `address` to a preview directory.
std::string drawing_with_directory(const std::vector<Entry>& entries, std::uint32_t address = 448) {
  // Layout: 16 sentinel bytes, a 4-byte field, a 1-byte count, then 9 bytes for each entry: code,
  // start and size. The payload follows directly.
  std::string bytes = drawing(address);
  put(bytes, 13, le32(address));
  std::string directory(kSentinel);
  directory += le32(0) + std::string(1, static_cast<char>(entries.size()));
  // Computed while the directory holds only its 21 fixed bytes, with the entry table added by
  // count. For two entries at address 448 the payload starts at 448 + 21 + 18 = 487.
  std::uint32_t data = address + static_cast<std::uint32_t>(directory.size() + 9 * entries.size());
  std::string payload;
  for (const Entry& entry : entries) {
    const std::uint32_t start =
        entry.start != 0 ? entry.start : data + static_cast<std::uint32_t>(payload.size());
    const std::uint32_t size =
        entry.size != 0 ? entry.size : static_cast<std::uint32_t>(entry.bytes.size());
    directory += std::string(1, static_cast<char>(entry.code)) + le32(start) + le32(size);
    // An entry with an explicit start adds no payload. A test that wants data there must write it
    // itself.
    if (entry.start == 0) payload += entry.bytes;
  }
  put(bytes, address, directory + payload);
  return bytes;
}

TEST_F(DwgPreviewTest, DirectoryBitmapGetsAFileHeader) {
  struct Case {
    const char* what;
    std::string dib;
    // Counted from the start of the file: 14 bytes of file header, the DIB header, then the colour
    // table at 4 bytes an entry or the 12 bytes of bit masks. With 16 colours used this is 14 + 40
    // + 64 = 118, and at 1 bit per pixel the two colours give 62.
    std::uint32_t pixel_offset;
  } cases[] = {
      {"8 bpp, full colour table", test::make_dib(184, 66, 8), 14 + 40 + 1024},
      {"8 bpp, 16 colours used", test::make_dib(10, 10, 8, 16), 14 + 40 + 64},
      {"1 bpp", test::make_dib(33, 5, 1), 14 + 40 + 8},
      {"24 bpp", test::make_dib(7, 3, 24), 54},
      {"32 bpp bit fields", test::make_dib(4, 4, 32, 0, 3), 54 + 12},
      {"top-down rows", test::make_dib(4, -4, 24), 54},
  };
  for (const Case& c : cases) {
    // The 80-byte header entry comes first, so the result also shows that the reader goes on to
    // the second entry.
    const auto preview = extract(drawing_with_directory({{1, std::string(80, 'h')}, {2, c.dib}}));
    ASSERT_TRUE(preview.has_value()) << c.what;
    EXPECT_EQ(preview->mime_type, "image/bmp") << c.what;
    const std::string expected = "BM" + le32(static_cast<std::uint32_t>(14 + c.dib.size())) +
                                 le32(0) + le32(c.pixel_offset) + c.dib;
    EXPECT_EQ(preview->bytes, expected) << c.what;
  }
}

TEST_F(DwgPreviewTest, DirectoryBitmapWithLargerInfoHeaders) {
  // A 108-byte header (no masks outside it) and a 12-byte core header with
  // 3-byte colour table entries.
  std::string v4 = le32(108) + le32(2) + le32(2) + test::le16(1) + test::le16(24) + le32(0);
  v4.resize(108, '\0');
  // Two rows of two 3-byte pixels: 6 bytes each, padded to 8, make 16.
  v4 += std::string(16, 'p');
  std::string core = le32(12) + test::le16(2) + test::le16(2) + test::le16(1) + test::le16(8);
  // The table has 256 entries of 3 bytes, 768 in all, which puts the pixels at 14 + 12 + 768 =
  // 794. The two rows of 2 bytes are padded to 4 each.
  core += std::string(256 * 3, 'c') + std::string(8, 'p');
  struct Case {
    std::string dib;
    std::uint32_t pixel_offset;
  } cases[] = {{v4, 14 + 108}, {core, 14 + 12 + 768}};
  for (const Case& c : cases) {
    const auto preview = extract(drawing_with_directory({{2, c.dib}}));
    ASSERT_TRUE(preview.has_value());
    // Bytes 10 to 13 of the added file header hold the pixel offset.
    EXPECT_EQ(preview->bytes.substr(10, 4), le32(c.pixel_offset));
    EXPECT_EQ(preview->bytes.substr(14), c.dib);
  }
}

TEST_F(DwgPreviewTest, DirectoryPngIsReturnedAsItStands) {
  const std::string png = test::make_png(256, 94);
  const auto preview = extract(drawing_with_directory({{1, std::string(80, 'h')}, {6, png}}));
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->mime_type, "image/png");
  EXPECT_EQ(preview->bytes, png);
}

TEST_F(DwgPreviewTest, FirstUsableDirectoryEntryWins) {
  const std::string png = test::make_png(5, 5);
  const std::string dib = test::make_dib(3, 3, 24);
  struct Case {
    const char* what;
    // An entry that cannot be used is passed over without ending the directory, and the next one
    // is tried. In the last case 8 bits per pixel call for 40 + 1024 bytes before the pixels, but
    // only 300 are present.
    std::vector<Entry> entries;
    std::string mime;
  } cases[] = {
      {"header and WMF entries are passed over",
       {{1, "hdr"}, {3, "wmf data"}, {6, png}, {2, dib}},
       "image/png"},
      {"bitmap before PNG", {{2, dib}, {6, png}}, "image/bmp"},
      {"entry past the file's end", {{6, "", 0x7FFFFFF0, 64}, {2, dib}}, "image/bmp"},
      {"entry of no bytes", {{6, "", 100, 0}, {2, dib}}, "image/bmp"},
      {"DIB with an unknown header size",
       {{2, le32(99) + std::string(200, 'x')}, {6, png}},
       "image/png"},
      {"DIB too short for its colour table",
       {{2, test::make_dib(2, 2, 8).substr(0, 300)}, {6, png}},
       "image/png"},
  };
  for (const Case& c : cases) {
    const auto preview = extract(drawing_with_directory(c.entries));
    ASSERT_TRUE(preview.has_value()) << c.what;
    EXPECT_EQ(preview->mime_type, c.mime) << c.what;
  }
}

TEST_F(DwgPreviewTest, DirectoryEntryLargerThanFiveMebibytesIsRefused) {
  // One byte more than 5 * 1024 * 1024. The start is explicit because the data is written
  // separately at 1024, clear of the directory, which ends at 478.
  std::string bytes = drawing_with_directory({{6, "", 1024, 5242881}});
  bytes.resize(1024 + 5242881, 'z');
  put(bytes, 1024, test::make_png(3, 3));
  // Beyond the directory, the scan still finds the PNG signature at 1024.
  const auto preview = extract(bytes);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->bytes, test::make_png(3, 3));

  std::string fits = drawing_with_directory({{6, "", 1024, 5242880}});
  fits.resize(1024 + 5242880, 'z');
  put(fits, 1024, test::make_png(3, 3));
  const auto whole = extract(fits);
  ASSERT_TRUE(whole.has_value());
  // The full entry with its filler comes back, so the result was cut by the directory's size
  // field. The scan would have stopped after "IEND" and returned only the small PNG.
  EXPECT_EQ(whole->bytes.size(), 5242880u);
}

TEST_F(DwgPreviewTest, WithoutAUsableDirectoryTheScanRuns) {
  const std::string bitmap = bitmap_file(300);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"address beyond the file",
       [&] {
         std::string b = drawing(64);
         // Offset 13 holds the directory's address as four little-endian bytes. This value is far
         // beyond the file's 1300 bytes.
         put(b, 13, le32(0x10000000));
         return b;
       }()},
      {"address off by one",
       [&] {
         std::string b = drawing_with_directory({{6, test::make_png(1, 1)}});
         put(b, 13, le32(449));
         return b;
       }()},
      {"directory with the header entry only", drawing_with_directory({{1, std::string(80, 'h')}})},
      {"entry table cut off by the file's end",
       [&] {
         std::string b = drawing_with_directory({});
         // Offset 20 in the directory is the count byte, after 16 sentinel bytes and the 4-byte
         // field. 200 entries need 1800 bytes from 469 on, but the file ends at 1300.
         b[448 + 20] = static_cast<char>(200);  // claims 200 entries
         return b;
       }()},
  };
  for (Case& c : cases) {
    std::string bytes = c.bytes;
    // Each case is shorter than 1000 bytes, so the zeros bring them to the same length and the
    // bitmap always lands at 1000, after whatever the directory holds.
    bytes.resize(std::max<std::size_t>(bytes.size(), 1000), '\0');
    put(bytes, 1000, bitmap);
    const auto preview = extract(bytes);
    ASSERT_TRUE(preview.has_value()) << c.what;
    EXPECT_EQ(preview->bytes, bitmap) << c.what;
  }
}

TEST_F(DwgPreviewTest, HeaderTooShortForTheAddressField) {
  // The address field takes up bytes 13 to 16, so a file needs 17 bytes for it to be read whole.
  // These lengths all stop short of that.
  for (std::size_t size = 4; size < 17; ++size) {
    std::string bytes = drawing(size);
    EXPECT_FALSE(extract(bytes).has_value()) << size;
  }
}

// --- Real drawings ---------------------------------------------------------

TEST(DwgPreviewSamples, RealDrawingsGiveTheirPreview) {
  if (!std::filesystem::is_directory(test::samples_dir())) {
    GTEST_SKIP() << "no samples folder at " << test::samples_dir();
  }
  struct Case {
    const char* file;
    const char* mime;  // empty: no preview
    test::PictureSize size;
  } cases[] = {
      {"dwg_AC1014_r14_dib.dwg", "image/bmp", {184, 66}},
      {"dwg_AC1018_r2004_dib.dwg", "image/bmp", {184, 66}},
      {"dwg_AC1027_r2013_png.dwg", "image/png", {256, 94}},
      {"dwg_AC1032_r2018_png_geoloc.dwg", "image/png", {256, 113}},
      {"dwg_AC1032_no_thumbnail.dwg", "", {}},
      {"dxf_AC1021_ascii.dxf", "", {}},
  };
  for (const Case& c : cases) {
    const auto path = test::samples_dir() / c.file;
    const std::string notes = test::manifest_notes(c.file);
    // Looked up for samples without a preview too, so each file named in the table has to be
    // listed in the manifest.
    ASSERT_FALSE(notes.empty()) << c.file << " is not in MANIFEST.tsv";
    const auto preview = extract_dwg_thumbnail(path.string());
    if (std::string_view(c.mime).empty()) {
      EXPECT_FALSE(preview.has_value()) << c.file;
      continue;
    }
    std::ostringstream size;
    size << c.size;
    ASSERT_NE(notes.find(size.str()), std::string::npos)
        << c.file << ": manifest lacks " << size.str();
    ASSERT_TRUE(preview.has_value()) << c.file;
    EXPECT_EQ(preview->mime_type, c.mime) << c.file;
    EXPECT_EQ(test::picture_size(preview->bytes), c.size) << c.file;
    if (preview->mime_type == "image/bmp") {
      // Both bitmap samples are 184 by 66 at 8 bits per pixel: 40 bytes of header, 1024 of colour
      // table and 184 * 66 = 12144 of pixels make 13208, after the 14 bytes of added file header.
      EXPECT_EQ(preview->bytes.size(), 14u + 13208u) << c.file;
    }
  }
}

}  // namespace
}  // namespace mirval
