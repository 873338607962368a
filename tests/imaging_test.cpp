// The image library: formats by content, pixel modes, EXIF tags, and every
// turn and mirror proved on pictures whose quarters have known colours, as a
// viewer that honours the orientation tag shows them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "imaging/image_library.h"
#include "imaging/picture_format.h"
#include "support/fake_platform.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::mean_difference;
using testing::read_file;
using testing::shown;
using testing::shown_quarters;
using testing::TempDir;
using testing::write_quarters;

// The tests that read this folder skip when it does not exist, so the suite can run without the
// samples.
const std::string kSamples = MIRVAL_SAMPLES_DIR;

PictureEdit moving(LosslessEdit e) { return PictureEdit::moving_pixels(e); }

TEST(Orientation, TagAfterEachEditKeepsThePictureAsShown) {
  // Measured with two viewers that honour the tag, for all eight tags.
  const int quarter[] = {1, 4, 3, 2, 7, 6, 5, 8};
  // Both tables are indexed by tag - 1. A mirror of the stored pixels commutes with tags 1 to 4,
  // which keep their value. Tags 5 to 8 include a quarter turn, so the mirror would act on the
  // other axis as shown; a half turn makes up for it, swapping 5 with 7 and 6 with 8.
  const int mirror[] = {1, 2, 3, 4, 7, 8, 5, 6};
  for (int tag = 1; tag <= 8; ++tag) {
    SCOPED_TRACE(tag);
    // A quarter turn commutes with the pure rotations 1, 3, 6 and 8. Under the mirrored tags it
    // would show turned the other way, so 2 swaps with 4 and 5 with 7. The two directions differ
    // by a half turn, which commutes with every tag, so they share one table.
    EXPECT_EQ(orientation_after(tag, LosslessEdit::turn_clockwise), quarter[tag - 1]);
    EXPECT_EQ(orientation_after(tag, LosslessEdit::turn_counter_clockwise), quarter[tag - 1]);
    EXPECT_EQ(orientation_after(tag, LosslessEdit::turn_half), tag);
    EXPECT_EQ(orientation_after(tag, LosslessEdit::mirror_left_right), mirror[tag - 1]);
    EXPECT_EQ(orientation_after(tag, LosslessEdit::mirror_top_bottom), mirror[tag - 1]);
    EXPECT_EQ(orientation_after(tag, LosslessEdit::none), tag);
  }
  // Zero is not a defined orientation and is taken as 1, upright.
  EXPECT_EQ(orientation_after(0, LosslessEdit::turn_clockwise), 1);
}

TEST(PictureFormat, ToldByTheFirstBytes) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside these heads; a plain literal would end at the first.
  // Some literals are split after a hex escape because the f of "ftyp" is itself a hex digit and
  // would be read as part of the escape.
  const struct {
    std::string head;
    PictureFormat format;
  } cases[] = {
      {"\xFF\xD8\xFF\xE1"s, PictureFormat::jpeg},
      {"\x89PNG\r\n\x1A\n"s, PictureFormat::png},
      {"GIF89a"s, PictureFormat::gif},
      {"BM" + std::string(12, '\0') + "\x28\0\0\0"s, PictureFormat::bmp},
      {"BM not a bitmap header"s, PictureFormat::unknown},
      {"II*\0"s, PictureFormat::tiff},
      {"MM\0*"s, PictureFormat::tiff},
      {"RIFF\0\0\0\0WEBPVP8 "s, PictureFormat::webp},
      {"RIFF\0\0\0\0AVI "s, PictureFormat::unknown},
      {"\0\0\1\0\1\0"s + std::string(16, '\0'), PictureFormat::ico},
      {"\0\0\2\0\1\0"s + std::string(16, '\0'), PictureFormat::unknown},  // a cursor
      {"\0\0\0\x1C"
       "ftypavif\0\0\0\0mif1miaf"s,
       PictureFormat::avif},
      {"\0\0\0\x18"
       "ftypmif1\0\0\0\0avif"s,
       PictureFormat::avif},
      {"\0\0\0\x18"
       "ftypheic\0\0\0\0mif1"s,
       PictureFormat::heif},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0isom"s,
       PictureFormat::unknown},
      {"<?xml version=\"1.0\"?><svg"s, PictureFormat::unknown},
      {"%PDF-1.5"s, PictureFormat::unknown},
      {"%!PS-Adobe-3.0 EPSF-3.0"s, PictureFormat::unknown},
      {"\xC5\xD0\xD3\xC6"s, PictureFormat::unknown},
      {""s, PictureFormat::unknown},
  };
  // Two letters are not enough for a BMP: the header size, 0x28, must follow at offset 14. RIFF
  // and ftyp heads are told apart by the names inside, and avif among the compatible brands counts
  // even when the main brand is mif1.
  for (const auto& c : cases) {
    EXPECT_EQ(picture_format(c.head), c.format) << c.head;
  }
}

TEST(ImageProbe, SamplesOpenWithTheirFormatAndMode) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "no samples at " << kSamples;
  const struct {
    const char* file;
    int width, height;
    const char* format;
    const char* mode;
  } cases[] = {
      {"jpeg_olympus_ep3_12mp.jpg", 4032, 3024, "JPEG", "RGB"},
      {"jpeg_canon_sx60_orient6.jpg", 2048, 1536, "JPEG", "RGB"},  // stored size, tag not applied
      {"jpeg_cmyk_adobe_ycck.jpg", 100, 100, "JPEG", "CMYK"},
      {"png_palette_trns.png", 162, 150, "PNG", "P"},
      {"png_gray8_text_chunks.png", 220, 220, "PNG", "L"},
      {"png_16bit_gray_trns.png", 64, 64, "PNG", "LA"},
      {"png_16bit_rgba_apng.png", 128, 64, "PNG", "RGBA"},
      {"gif_animated_42frames.gif", 245, 245, "GIF", "P"},
      {"tif_16bit_gray_bigendian.tif", 64, 64, "TIFF", "I;16"},
      {"tiff_16bit_rgb_deflate.tiff", 100, 40, "TIFF", "RGB"},
      {"tiff_multipage_3.tiff", 10, 10, "TIFF", "P"},
      {"webp_lossy_vp8.webp", 128, 128, "WEBP", "RGB"},
      {"webp_lossy_alpha_vp8x.webp", 200, 150, "WEBP", "RGBA"},
      {"webp_animated.webp", 245, 245, "WEBP", "RGBA"},
      {"avif_basic.avif", 128, 128, "AVIF", "RGB"},
      {"avif_alpha.avif", 64, 64, "AVIF", "RGBA"},
      {"ico_5sizes_png256.ico", 256, 256, "ICO",
       "RGBA"},  // an icon that holds a PNG is still an icon
      {"bmp_pal8.bmp", 127, 64, "BMP", "P"},
      {"bmp_rgb24.bmp", 127, 64, "BMP", "RGB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const ImageProbe p = default_image_library().probe(kSamples + "/" + c.file);
    EXPECT_TRUE(p.opened);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.format, c.format);
    EXPECT_EQ(p.pixel_mode, c.mode);
  }
  // These must stay unopened even though some hold a raster preview and libvips can be built with
  // loaders for SVG and PDF. Opening one would let an edit replace a drawing with pixels.
  for (const char* vector : {"svg_figma_no_prolog.svg", "eps_dos_tiff_photoshop23.eps",
                             "ai_illustrator_cs6_xmp_thumb.ai", "dwg_AC1027_r2013_png.dwg",
                             "cdr_zip_X7_CDRH_thumbnail_png.cdr"}) {
    EXPECT_FALSE(default_image_library().probe(kSamples + "/" + vector).opened) << vector;
  }
}

// A JPEG as a camera writes it: text, rationals, several values, a tag no
// table names, byte strings, an orientation and a thumbnail.
std::string camera_jpeg(const TempDir& dir, int orientation) {
  // The thumbnail is made as a file of its own because its encoded bytes are needed. It stays in
  // the folder next to camera.jpg.
  const std::string thumb = dir.sub("thumb.jpg");
  write_quarters(thumb, 8, 8);
  const std::string thumb_bytes = read_file(thumb);
  const std::string path = dir.sub("camera.jpg");
  write_quarters(path, 64, 48);
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  Exiv2::ExifData& exif = image->exifData();
  // Drops whatever EXIF the encoder wrote, so the tags that follow are the whole set.
  exif.clear();
  exif["Exif.Image.Make"] = "Kamera";
  // The cast picks exiv2's unsigned short type, the one EXIF defines for this tag.
  exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(orientation);
  exif["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
  Exiv2::UShortValue bits;
  bits.read("8 8 8");
  // Added as a value object because the tag holds three numbers.
  exif.add(Exiv2::ExifKey("Exif.Image.BitsPerSample"), &bits);
  Exiv2::UShortValue unknown;
  unknown.read("7");
  // 0xabcd has no name in exiv2's tables. The probe is expected to list it under its decimal
  // number, 43981.
  exif.add(Exiv2::ExifKey(0xabcd, "Image"), &unknown);
  exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
  exif["Exif.Photo.UserComment"] = "charset=Ascii a byte string";
  // A byte string, like the user comment above: both are there to prove that the probe leaves them
  // out.
  Exiv2::DataValue version(Exiv2::unsignedByte);
  version.read("2 2 0 0");
  exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID"), &version);
  exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
  Exiv2::URationalValue latitude;
  latitude.read("41/1 0/1 3000/100");
  exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &latitude);
  Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumb_bytes.data()),
                                          static_cast<long>(thumb_bytes.size()));
  // Up to here the tags exist only in memory; this call puts them into the file.
  image->writeMetadata();
  return path;
}

// Tags of the maker note's own directories, as exiv2 reads them.
std::size_t maker_note_tags(const std::string& path) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  // Counts by group name, so a picture without a maker note gives 0.
  return static_cast<std::size_t>(std::count_if(
      image->exifData().begin(), image->exifData().end(),
      [](const Exiv2::Exifdatum& d) { return Exiv2::ExifTags::isMakerGroup(d.groupName()); }));
}

bool has_tag(const ExifTags& tags, const std::string& name) {
  // Compares names only. Values are left out because an edit may rightly change one, such as the
  // orientation.
  for (const auto& t : tags) {
    if (t.first == name) return true;
  }
  return false;
}

TEST(ImageProbe, ExifTagsByNameWithoutByteStringsOrPointers) {
  TempDir dir;
  const ImageProbe p = default_image_library().probe(camera_jpeg(dir, 6));
  // Absent on purpose are the user comment, the GPS version, the pointers to the sub-directories
  // and all that belongs to the thumbnail. 43981 comes last because its number is higher than
  // those of both pointers, whose directories are listed in their place.
  const ExifTags expected = {
      {"BitsPerSample", "8 8 8"},
      {"Make", "Kamera"},
      {"Orientation", "6"},
      {"XResolution", "72/1"},
      {"ExposureTime", "1/125"},
      {"GPSLatitudeRef", "N"},
      {"GPSLatitude", "41/1 0/1 3000/100"},
      {"43981", "7"},
  };
  // In exiv2's order: IFD0 by tag number, each directory's tags where its pointer stands.
  EXPECT_EQ(p.exif, expected);
  EXPECT_EQ(p.width, 64);  // as stored, although the tag says it shows turned
}

TEST(ImageProbe, DamagedExifKeepsWhatTheHeaderGave) {
  TempDir dir;
  std::string bytes = read_file(camera_jpeg(dir, 1));
  // Break the TIFF header inside the EXIF block.
  const std::size_t at = bytes.find(std::string("Exif\0\0", 6));
  ASSERT_NE(at, std::string::npos);
  // The four bytes after the marker hold the byte order and the TIFF magic number. Replacing four
  // with four keeps the segment's length valid, so only the EXIF block is damaged and not the JPEG
  // around it.
  bytes.replace(at + 6, 4, "XXXX");
  const std::string path = dir.write("damaged.jpg", bytes);
  const ImageProbe p = default_image_library().probe(path);
  EXPECT_TRUE(p.opened);
  EXPECT_EQ(p.width, 64);
  EXPECT_EQ(p.format, "JPEG");
  // With the block unreadable the tags are empty, but the size and the format, which come from the
  // JPEG header, remain.
  EXPECT_TRUE(p.exif.empty());
  // Such a picture still turns: libvips writes what it can of the block.
  FakePlatform platform;
  EXPECT_TRUE(
      default_image_library().edit(platform, path, moving(LosslessEdit::turn_clockwise)).ok);
  EXPECT_EQ(shown_quarters(path), "BR/WG");
}

struct EditCase {
  const char* name;
  PictureEdit edit;
  std::string quarters;  // as shown afterwards
  // True where width and height change places, as they do after a quarter turn.
  bool swapped;
};

const std::vector<EditCase>& lossless_cases() {
  // PictureEdit::rotation counts counter-clockwise: 450 - 360 and -270 + 360 are both 90, so both
  // match the counter-clockwise case. A static local is built at the first call and then shared.
  static const std::vector<EditCase> cases = {
      {"clockwise", moving(LosslessEdit::turn_clockwise), "BR/WG", true},
      {"half", moving(LosslessEdit::turn_half), "WB/GR", false},
      {"counter-clockwise", moving(LosslessEdit::turn_counter_clockwise), "GW/RB", true},
      {"left-right", moving(LosslessEdit::mirror_left_right), "GR/WB", false},
      {"top-bottom", moving(LosslessEdit::mirror_top_bottom), "BW/RG", false},
      // Free rotations by whole quarter turns move pixels alone.
      {"0", PictureEdit::rotation(0), "RG/BW", false},
      {"360", PictureEdit::rotation(360), "RG/BW", false},
      {"450", PictureEdit::rotation(450), "GW/RB", true},
      {"-270", PictureEdit::rotation(-270), "GW/RB", true},
  };
  return cases;
}

TEST(ImageEdit, EveryTurnAndMirrorMovesThePixelsAsAsked) {
  TempDir dir;
  FakePlatform platform;
  // The suffix picks the format that write_quarters saves, so each edit runs through each encoder.
  for (const char* suffix : {".png", ".jpg", ".webp", ".tif", ".gif", ".bmp"}) {
    for (const EditCase& c : lossless_cases()) {
      SCOPED_TRACE(std::string(suffix) + " " + c.name);
      const std::string path = dir.sub(std::string("q") + suffix);
      write_quarters(path, 64, 32);
      const Status r = default_image_library().edit(platform, path, c.edit);
      // Stops the test on a failed edit, since the checks below would then only describe the
      // unedited file.
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(shown_quarters(path), c.quarters);
      const ImageProbe p = default_image_library().probe(path);
      EXPECT_EQ(p.width, c.swapped ? 32 : 64);
      EXPECT_EQ(p.height, c.swapped ? 64 : 32);
    }
  }
}

// A turn by other than whole quarters needs room for the corners: a 64 pixel square at 45 degrees
// spans 64 x 1.414, about 90, and at 30.5 degrees about 87. Both pass the bound of 80.
TEST(ImageEdit, FreeRotationTurnsCounterClockwiseOnALargerCanvas) {
  TempDir dir;
  FakePlatform platform;
  const struct {
    const char* suffix;
    double degrees;
    char top;             // the quarter that comes to the top
    double corner_alpha;  // -1: no alpha band, black corners
  } cases[] = {
      {".png", 45, 'G', 0},   // counter-clockwise: the top-right quarter rises
      {".png", -45, 'R', 0},  // clockwise: the top-left one
      {".jpg", 45, 'G', -1},
      {".jpg", 30.5, 'G', -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.suffix) + " " + std::to_string(c.degrees));
    const std::string path = dir.sub(std::string("r") + c.suffix);
    write_quarters(path, 64, 64);
    const Status r = default_image_library().edit(platform, path, PictureEdit::rotation(c.degrees));
    ASSERT_TRUE(r.ok) << r.message;
    // Decoded into memory once, because getpoint reads single pixels at scattered places.
    vips::VImage out = shown(path).copy_memory();
    EXPECT_GT(out.width(), 80);
    EXPECT_GT(out.height(), 80);
    // One pixel in from the corner lies in the area the turned square leaves bare: transparent
    // where the format has alpha, black in a JPEG. The sum may reach 30 because JPEG compression
    // blurs exact black.
    std::vector<double> corner = out.getpoint(1, 1);
    if (c.corner_alpha < 0) {
      EXPECT_EQ(out.bands(), 3);
      EXPECT_LT(corner[0] + corner[1] + corner[2], 30);
    } else {
      ASSERT_EQ(out.bands(), 4);
      EXPECT_EQ(corner[3], c.corner_alpha);
    }
    // Halfway across and a sixth down, about (45, 15) on a 90 pixel canvas, lies inside the
    // quarter whose corner has risen to the top.
    std::vector<double> top = out.getpoint(out.width() / 2, out.height() / 6);
    // Red and green are told by which channel passes 128. White passes both and blue neither, so
    // those give a question mark and fail.
    const char seen = top[0] > 128 && top[1] < 128 ? 'R' : top[1] > 128 && top[0] < 128 ? 'G' : '?';
    EXPECT_EQ(seen, c.top);
  }
}

// What each lossless edit does to the picture as shown.
vips::VImage as_edited(const vips::VImage& image, LosslessEdit edit) {
  // Works on pictures already turned upright, so no tag is involved and the result can serve as
  // the expected view. libvips counts its angles clockwise, hence D270 for the counter-clockwise
  // turn.
  switch (edit) {
    case LosslessEdit::turn_clockwise: return image.rot(VIPS_ANGLE_D90);
    case LosslessEdit::turn_half: return image.rot(VIPS_ANGLE_D180);
    case LosslessEdit::turn_counter_clockwise: return image.rot(VIPS_ANGLE_D270);
    case LosslessEdit::mirror_left_right: return image.flip(VIPS_DIRECTION_HORIZONTAL);
    case LosslessEdit::mirror_top_bottom: return image.flip(VIPS_DIRECTION_VERTICAL);
    case LosslessEdit::none: break;
  }
  return image;
}

TEST(ImageEdit, TaggedJpegsShowEditedAsTheyShowedBefore) {
  TempDir dir;
  FakePlatform platform;
  const LosslessEdit edits[] = {LosslessEdit::turn_clockwise, LosslessEdit::turn_half,
                                LosslessEdit::turn_counter_clockwise,
                                LosslessEdit::mirror_left_right, LosslessEdit::mirror_top_bottom};
  for (int tag = 1; tag <= 8; ++tag) {
    for (LosslessEdit edit : edits) {
      SCOPED_TRACE("tag " + std::to_string(tag) + " edit " +
                   std::to_string(static_cast<int>(edit)));
      const std::string path = dir.sub("t.jpg");
      write_quarters(path, 64, 32, tag);
      // libvips reads lazily and the edit replaces this same file, so the old pixels must be in
      // memory first. Without the copy, before could show the edited picture.
      vips::VImage before = shown(path).copy_memory();
      ASSERT_TRUE(default_image_library().edit(platform, path, moving(edit)).ok);
      vips::VImage expected = as_edited(before, edit);
      vips::VImage after = shown(path);
      ASSERT_EQ(after.width(), expected.width());
      ASSERT_EQ(after.height(), expected.height());
      // A mean is compared instead of exact pixels, since the JPEG is encoded again and its values
      // shift a little.
      EXPECT_LT(mean_difference(after, expected), 3.0);
      EXPECT_EQ(shown_quarters(path).find('?'), std::string::npos);
    }
  }
  // A free rotation turns what is shown: a picture stored sideways (tag 6)
  // turned by -90 plus a degree shows turned right, and carries tag 1.
  const std::string path = dir.sub("sideways.jpg");
  write_quarters(path, 64, 32, 6);
  // Not a whole quarter turn, so it takes the free rotation's path, yet over 64 pixels it shifts
  // an edge by only about a thousandth of a pixel. What remains is the tag's own clockwise turn,
  // now in the pixels.
  ASSERT_TRUE(default_image_library().edit(platform, path, PictureEdit::rotation(-0.001)).ok);
  EXPECT_EQ(shown_quarters(path), "BR/WG");
  // Once the pixels are upright the old tag 6 would turn them a second time.
  EXPECT_EQ(vips::VImage::new_from_file(path.c_str()).get_int(VIPS_META_ORIENTATION), 1);
}

TEST(ImageEdit, KeepsExifAndProfileAndDropsTheThumbnail) {
  TempDir dir;
  FakePlatform platform;
  const std::string path = camera_jpeg(dir, 6);
  // Read before the edit, which overwrites the file.
  const ExifTags before = read_exif_tags(path);
  ASSERT_TRUE(
      default_image_library().edit(platform, path, moving(LosslessEdit::mirror_left_right)).ok);
  const ExifTags after = read_exif_tags(path);
  for (const auto& [name, value] : before) {
    ASSERT_TRUE(has_tag(after, name)) << name;
  }
  for (const auto& [name, value] : after) {
    if (name == "Orientation") {
      // Tag 6 under a left-right mirror becomes 8, as in the mirror table of the Orientation test.
      EXPECT_EQ(value, "8");
    }
    if (name == "Make") {
      EXPECT_EQ(value, "Kamera");
    }
  }
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
  image->readMetadata();
  // No thumbnail data may remain, for it would show the picture as it was before the edit. The
  // loop below also looks for leftover tags of that directory, which an empty thumbnail alone
  // would not reveal.
  EXPECT_EQ(Exiv2::ExifThumbC(image->exifData()).copy().size_, 0);
  bool thumbnail_directory = false;
  for (const auto& datum : image->exifData())
    thumbnail_directory |= datum.groupName() == "Thumbnail";
  EXPECT_FALSE(thumbnail_directory);
}

TEST(ImageEdit, SamplesSurviveATurnWithTheirMetadata) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "no samples at " << kSamples;
  TempDir dir;
  FakePlatform platform;
  for (const auto& entry : fs::directory_iterator(kSamples)) {
    const std::string name = entry.path().filename().string();
    const std::string source = entry.path().string();
    const ImageProbe before = default_image_library().probe(source);
    // Drawings and damaged samples do not open and are passed over, so a new sample in the folder
    // is covered without a change here.
    if (!before.opened) continue;
    SCOPED_TRACE(name);
    const std::string path = dir.sub(name);
    fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    // Counted in the source and for JPEG alone; other formats give 0, which turns the later check
    // off.
    const std::size_t maker_tags = before.format == "JPEG" ? maker_note_tags(source) : 0;
    const Status r =
        default_image_library().edit(platform, path, moving(LosslessEdit::turn_clockwise));
    ASSERT_TRUE(r.ok) << r.message;
    const ImageProbe after = default_image_library().probe(path);
    EXPECT_EQ(after.format, before.format);
    // A probe reports stored sizes, and the clockwise turn moves the stored pixels whatever the
    // tag, so the sides are swapped for every sample.
    EXPECT_EQ(after.width, before.height);
    EXPECT_EQ(after.height, before.width);
    // A TIFF's first directory is the picture's own structure, which the
    // encoder writes anew; the EXIF block of the other formats is kept whole.
    if (before.format != "TIFF") {
      for (const auto& [tag, value] : before.exif) {
        EXPECT_TRUE(has_tag(after.exif, tag)) << tag;
      }
    }
    // The maker note comes along whole; only one that exiv2 cannot write
    // into a new layout (Olympus's) is left out whole.
    if (maker_tags > 0 && name.find("olympus") == std::string::npos) {
      EXPECT_EQ(maker_note_tags(path), maker_tags);
    }
    // get_typeof gives 0 when the field is absent. A picture that came with a colour profile must
    // keep it, or its colours would show differently.
    const bool profile =
        vips::VImage::new_from_file(source.c_str()).get_typeof(VIPS_META_ICC_NAME) != 0;
    if (profile) {
      EXPECT_NE(vips::VImage::new_from_file(path.c_str()).get_typeof(VIPS_META_ICC_NAME), 0u);
    }
  }
}

TEST(ImageEdit, SamplesWithOrientationTagsShowEditedAsBefore) {
  if (!fs::exists(kSamples)) GTEST_SKIP() << "no samples at " << kSamples;
  TempDir dir;
  FakePlatform platform;
  for (const char* name : {"jpeg_orientation5_transpose.jpg", "jpeg_nikon_d70_orient6_small.jpg",
                           "jpeg_canon_sx60_orient6.jpg", "jpeg_pentax_k10d_orient8_tiny.jpg"}) {
    for (LosslessEdit edit : {LosslessEdit::turn_clockwise, LosslessEdit::turn_counter_clockwise,
                              LosslessEdit::mirror_left_right, LosslessEdit::mirror_top_bottom}) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(static_cast<int>(edit)));
      const std::string path = dir.sub(name);
      fs::copy_file(kSamples + "/" + name, path, fs::copy_options::overwrite_existing);
      // Copied into memory for the same reason as in the test on tagged JPEGs: the edit replaces
      // the file that before would read from.
      vips::VImage before = shown(path).copy_memory();
      ASSERT_TRUE(default_image_library().edit(platform, path, moving(edit)).ok);
      vips::VImage expected = as_edited(before, edit);
      vips::VImage after = shown(path);
      ASSERT_EQ(after.width(), expected.width());
      ASSERT_EQ(after.height(), expected.height());
      // The bound is a little wider than for the plain quarters, whose flat areas lose less when
      // encoded again.
      EXPECT_LT(mean_difference(after, expected), 4.0);
    }
  }
}

TEST(ImageEdit, WhatCannotBeReadIsNeverWritten) {
  TempDir dir;
  FakePlatform platform;
  // The inputs are an empty file, two vector formats and a JPEG cut off inside its first segment.
  // The last needs its length of 10 given because it contains a zero byte.
  std::vector<std::string> files = {
      dir.write("empty.jpg", ""),
      dir.write("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
      dir.write("page.ai", "%PDF-1.5\n"),
      dir.write("truncated.jpg", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10))};
  for (const std::string& path : files) {
    const std::string bytes = read_file(path);
    const Status r =
        default_image_library().edit(platform, path, moving(LosslessEdit::turn_clockwise));
    EXPECT_FALSE(r.ok) << path;
    EXPECT_FALSE(r.message.empty());
    EXPECT_EQ(read_file(path), bytes);
  }
  // Still the four inputs and nothing else, so a failed edit leaves no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
  const Status missing =
      default_image_library().edit(platform, dir.sub("none.jpg"), moving(LosslessEdit::turn_half));
  EXPECT_EQ(missing.message, "No such file or directory: '" + dir.sub("none.jpg") + "'");
}

TEST(ImageEdit, AFailedReplacementLeavesTheFile) {
  TempDir dir;
  FakePlatform platform;
  const std::string path = dir.sub("q.png");
  write_quarters(path, 16, 16);
  const std::string bytes = read_file(path);
  // Makes the fake platform refuse to put a new file at this path, which tests the last step after
  // the picture was already read and turned.
  platform.failing_replacements[path] = "No space left on device: '" + path + "'";
  const Status r =
      default_image_library().edit(platform, path, moving(LosslessEdit::turn_clockwise));
  EXPECT_FALSE(r.ok);
  // The platform's text must reach the caller unchanged.
  EXPECT_EQ(r.message, platform.failing_replacements[path]);
  EXPECT_EQ(read_file(path), bytes);
}

// Runs `script` with sh in a mount namespace of its own; nullopt where
// this host does not allow one.
std::optional<std::string> in_mount_namespace(const std::string& script) {
  // Tried first with a harmless command, so a host that forbids it gives nullopt and not the
  // output of a script that never ran.
  if (std::system("unshare -m true >/dev/null 2>&1") != 0) return std::nullopt;
  // The script stands inside single quotes, so it must not contain one itself. Error output is
  // joined to the normal output, and callers see both in one text.
  const std::string command = "unshare -m sh -c '" + script + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // The exit status is dropped; callers judge by the text and by the files.
  pclose(pipe);
  return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageEdit, FailingWritesLeaveTheOriginalByteForByte) {
  // Root writes through every mode bit, so read-only places are made with
  // read-only bind mounts, and a full disk with a small tmpfs, each in a
  // mount namespace of the child's own.
  const std::string tool = MIRVAL_EDIT_PROBE;
  TempDir dir;
  const std::string path = dir.sub("photo.jpg");
  write_quarters(path, 64, 32);
  const std::string bytes = read_file(path);
  const struct {
    const char* name;
    // Each script binds the file or folder onto itself and then remounts it read-only. This holds
    // in the child's namespace alone, so the test itself can still read and clean up the folder.
    std::string script;
    std::string message_start;
  } cases[] = {
      {"read-only file",
       "mount --bind " + path + " " + path + " && mount -o remount,bind,ro " + path + " && " +
           tool + " " + path + " cw",
       "Read-only file system: '"},
      {"read-only folder",
       "mount --bind " + dir.str() + " " + dir.str() + " && mount -o remount,bind,ro " + dir.str() +
           " && " + tool + " " + path + " cw",
       "Read-only file system: '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> out = in_mount_namespace(c.script);
    if (!out)
      GTEST_SKIP() << "unshare -m is not permitted here: read-only and full file systems untested";
    // Only the start is compared, since the path that follows differs between the cases.
    EXPECT_EQ(out->substr(0, c.message_start.size()), c.message_start) << *out;
    EXPECT_EQ(read_file(path), bytes);
    // The picture must be the only entry: a temporary file left by the failed write would be
    // listed too.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"photo.jpg"});
  }
  // The full disk is only seen from inside: the script compares and lists there.
  const std::string full = dir.sub("full");
  fs::create_directory(full);
  // The picture is copied first, then dd fills the rest of the 256 KiB until it fails, which
  // "true" hides. A semicolon follows the edit, so the comparison and the listing run even when
  // the edit exits with an error.
  std::optional<std::string> out = in_mount_namespace(
      "mount -t tmpfs -o size=256k tmpfs " + full + " && cp " + path + " " + full +
      "/photo.jpg && " + "(dd if=/dev/zero of=" + full +
      "/fill bs=4096 >/dev/null 2>&1; true) && " + tool + " " + full + "/photo.jpg cw; cmp -s " +
      path + " " + full + "/photo.jpg && echo same; ls " + full);
  // A missing namespace would have skipped the test in the loop above, so here it counts as a
  // failure.
  ASSERT_TRUE(out);
  std::istringstream lines(*out);
  // Expected are the edit's message, the word "same" from the comparison and the two names from ls
  // in sorted order.
  std::string message, same, first, second, extra;
  std::getline(lines, message);
  std::getline(lines, same);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_NE(message, "ok");
  EXPECT_EQ(same, "same") << *out;
  EXPECT_EQ(first, "fill");
  EXPECT_EQ(second, "photo.jpg");
  // A fifth line would be one more file on the full disk, such as an unfinished copy of the
  // picture.
  EXPECT_FALSE(std::getline(lines, extra)) << *out;
}

}  // namespace
}  // namespace mirval
