// The Windows image library against the real WIC: headers, turns and
// mirrors written back in the picture's own format, free rotations on an
// enlarged canvas, and the formats WIC cannot write refused with a text
// that says so. Pictures are made with WIC's own encoder.

#include <gtest/gtest.h>

#include <windows.h>

#include "imaging/bgra_picture.h"
#include "imaging/image_library.h"
#include "imaging/wic/wic_codec.h"
#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::TempDir;

// A w x h opaque picture whose pixel (x, y) has blue 40 x, green 40 y.
BgraPicture numbered(int w, int h) {
  BgraPicture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p.at(x, y);
      px[0] = static_cast<std::uint8_t>(40 * x);
      px[1] = static_cast<std::uint8_t>(40 * y);
      px[2] = 200;
      px[3] = 255;
    }
  }
  return p;
}

std::string written(const TempDir& dir, const std::string& name, WicContainer container,
                    const BgraPicture& p) {
  const std::string path = dir.sub(name);
  wic_encode_bgra(path, container, p.width, p.height, p.pixels, true, 1.0f);
  return path;
}

BgraPicture read_back(const std::string& path) {
  BgraPicture p;
  wic_decode_bgra(path, p.width, p.height, p.pixels);
  return p;
}

TEST(WicImageLibrary, ProbesTheHeaderAndTheFormatByContent) {
  TempDir dir;
  const std::string png = written(dir, "gerçekte-png.jpg", WicContainer::png, numbered(5, 3));
  ImageProbe probe = default_image_library().probe(png);
  EXPECT_TRUE(probe.opened);
  EXPECT_EQ(probe.width, 5);
  EXPECT_EQ(probe.height, 3);
  EXPECT_EQ(probe.format, "PNG");
  EXPECT_EQ(probe.pixel_mode, "RGBA");
  const std::string jpeg = written(dir, "foto.jpg", WicContainer::jpeg, numbered(4, 4));
  probe = default_image_library().probe(jpeg);
  EXPECT_EQ(probe.format, "JPEG");
  EXPECT_EQ(probe.pixel_mode, "RGB");
  EXPECT_FALSE(default_image_library().probe(dir.write("not.png", "plain text")).opened);
  EXPECT_FALSE(default_image_library().probe(dir.sub("yok.png")).opened);
}

// A 24-bit bitmap whose header declares width x height over a few bytes.
std::string bitmap_declaring(std::int32_t width, std::int32_t height) {
  auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  std::string bytes = "BM" + le32(70) + le32(0) + le32(54) + le32(40) + le32(width) + le32(height);
  bytes += std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(0) + le32(2835) + le32(2835) +
           le32(0) + le32(0);
  return bytes + std::string(16, '\0');
}

// The same contracts as the libvips backend's, in the least WIC allows: a
// header that declares more than the memory a picture may take is refused
// before any pixel is decoded, and an edit is written only over the
// version it read. (Wine's PNG and GIF decoders read every pixel when they
// open a file, so a bitmap, whose decoder reads the header alone, shows it.)
TEST(WicImageLibrary, APictureThatWouldNotFitIsRefusedByItsHeader) {
  TempDir dir;
  const std::string bytes = bitmap_declaring(30000, 30000);
  const std::string path = dir.write("bomba.bmp", bytes);
  EXPECT_EQ(default_image_library().probe(path).width, 30000);
  const Status edited = default_image_library().edit(
      default_platform(), path, PictureEdit::moving_pixels(LosslessEdit::turn_clockwise));
  EXPECT_EQ(edited.reason, Status::Reason::too_large) << edited.message;
  EXPECT_EQ(testing::read_file(path), bytes);
  const ThumbnailOutcome out = default_image_library().thumbnail(path, {});
  EXPECT_FALSE(out.picture);
  EXPECT_TRUE(out.refused) << out.error;
}

TEST(WicImageLibrary, AnotherWritersVersionIsKept) {
  TempDir dir;
  testing::FakePlatform platform;
  const std::string path = written(dir, "foto.png", WicContainer::png, numbered(3, 2));
  const std::string theirs = written(dir, "yeni.png", WicContainer::png, numbered(5, 5));
  const std::string their_bytes = testing::read_file(theirs);
  platform.while_replacing = [&](const std::string& replaced) {
    ASSERT_TRUE(::MoveFileExW(testing::fs_path(theirs).c_str(), testing::fs_path(replaced).c_str(),
                              MOVEFILE_REPLACE_EXISTING));
  };
  const Status r = default_image_library().edit(
      platform, path, PictureEdit::moving_pixels(LosslessEdit::turn_half));
  EXPECT_EQ(r.reason, Status::Reason::changed_meanwhile) << r.message;
  EXPECT_EQ(testing::read_file(path), their_bytes);
}

TEST(WicImageLibrary, TurnsAndMirrorsMoveThePixelsOfTheFileItself) {
  TempDir dir;
  Platform& platform = default_platform();
  const BgraPicture original = numbered(3, 2);
  for (LosslessEdit edit :
       {LosslessEdit::turn_clockwise, LosslessEdit::turn_half, LosslessEdit::turn_counter_clockwise,
        LosslessEdit::mirror_left_right, LosslessEdit::mirror_top_bottom}) {
    for (auto [name, container] : {std::pair{"kayıpsız.png", WicContainer::png},
                                   std::pair{"kayıpsız.bmp", WicContainer::bmp},
                                   std::pair{"kayıpsız.tif", WicContainer::tiff}}) {
      const std::string path = written(dir, name, container, original);
      Status r = default_image_library().edit(platform, path, PictureEdit::moving_pixels(edit));
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(default_image_library().probe(path).pixel_mode,
                container == WicContainer::bmp ? "RGB" : "RGBA");
      const BgraPicture back = read_back(path);
      const BgraPicture expected = moved_picture(original, edit);
      EXPECT_EQ(back.width, expected.width) << name;
      EXPECT_EQ(back.pixels, expected.pixels) << name << " " << static_cast<int>(edit);
    }
  }
}

TEST(WicImageLibrary, AFreeRotationEnlargesTheCanvas) {
  TempDir dir;
  const std::string jpeg = written(dir, "eğik.jpg", WicContainer::jpeg, numbered(20, 10));
  Status r = default_image_library().edit(default_platform(), jpeg, PictureEdit::rotation(30));
  ASSERT_TRUE(r.ok) << r.message;
  ImageProbe probe = default_image_library().probe(jpeg);
  EXPECT_EQ(probe.format, "JPEG");
  EXPECT_EQ(probe.width, 22);
  EXPECT_EQ(probe.height, 19);
  const BgraPicture back = read_back(jpeg);
  EXPECT_LT(back.at(0, 0)[0] + back.at(0, 0)[1] + back.at(0, 0)[2], 30) << "black corners";

  const std::string png = written(dir, "eğik.png", WicContainer::png, numbered(20, 10));
  r = default_image_library().edit(default_platform(), png, PictureEdit::rotation(-30));
  ASSERT_TRUE(r.ok) << r.message;
  const BgraPicture turned = read_back(png);
  EXPECT_EQ(turned.width, 22);
  EXPECT_EQ(turned.at(0, 0)[3], 0) << "transparent corners";
  EXPECT_EQ(turned.at(11, 9)[3], 255);
}

TEST(WicImageLibrary, WhatCannotBeWrittenIsRefusedAndTheFileStays) {
  TempDir dir;
  // An icon: a 6-byte header, one directory entry, and a PNG inside.
  const std::string png = written(dir, "inner.png", WicContainer::png, numbered(2, 2));
  std::string icon("\0\0\1\0\1\0", 6);
  const std::string inner = testing::read_file(png);
  std::string entry(16, '\0');
  entry[0] = 2;
  entry[1] = 2;
  entry[4] = 1;
  entry[6] = 32;
  const std::uint32_t size = static_cast<std::uint32_t>(inner.size()), offset = 22;
  for (int i = 0; i < 4; ++i) {
    entry[8 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    entry[12 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  }
  const std::string ico = dir.write("simge.ico", icon + entry + inner);
  Status r = default_image_library().edit(default_platform(), ico,
                                          PictureEdit::moving_pixels(LosslessEdit::turn_half));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("ICO"), std::string::npos) << r.message;
  EXPECT_EQ(testing::read_file(ico), icon + entry + inner);

  const std::string text = dir.write("yazı.png", "no picture");
  r = default_image_library().edit(default_platform(), text, PictureEdit::rotation(10));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("yazı.png"), std::string::npos) << r.message;
  EXPECT_EQ(testing::read_file(text), "no picture");
}

}  // namespace
}  // namespace mirval
