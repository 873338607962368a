// The Windows image library against the real WIC: headers, turns and
// mirrors written back in the picture's own format, free rotations on an
// enlarged canvas, and the formats WIC cannot write refused with a text
// that says so. Pictures are made with WIC's own encoder.

#include <gtest/gtest.h>

#include "imaging/bgra_picture.h"
#include "imaging/image_library.h"
#include "platform/platform.h"
#include "imaging/wic/wic_codec.h"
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

TEST(WicImageLibrary, TurnsAndMirrorsMoveThePixelsOfTheFileItself) {
  TempDir dir;
  Platform& platform = default_platform();
  const BgraPicture original = numbered(3, 2);
  for (LosslessEdit edit : {LosslessEdit::turn_clockwise, LosslessEdit::turn_half,
                            LosslessEdit::turn_counter_clockwise, LosslessEdit::mirror_left_right,
                            LosslessEdit::mirror_top_bottom}) {
    for (auto [name, container] : {std::pair{"kayıpsız.png", WicContainer::png},
                                   std::pair{"kayıpsız.bmp", WicContainer::bmp},
                                   std::pair{"kayıpsız.tif", WicContainer::tiff}}) {
      const std::string path = written(dir, name, container, original);
      Status r = default_image_library().edit(platform, path, PictureEdit::moving_pixels(edit));
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(default_image_library().probe(path).pixel_mode, container == WicContainer::bmp ? "RGB" : "RGBA");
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
