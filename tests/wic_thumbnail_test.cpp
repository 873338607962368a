// Thumbnails made by WIC: fitted, never enlarged, upright by the EXIF
// orientation, PNG (with its text chunks, read back through WIC) or JPEG
// for opaque pictures; the shared name of a Windows path; and the route
// answered from the cache under the local application data folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "imaging/bgra_picture.h"
#include "imaging/image_library.h"
#include "imaging/wic/wic_codec.h"
#include "platform/shared_thumbnail_name.h"
#include "support/fake_platform.h"
#include "support/http_client.h"
#include "support/served_app.h"
#include "support/temp_dir.h"
#include "thumbnails/thumbnail_cache.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::RawReply;
using testing::ServedApp;
using testing::TempDir;
using testing::url_encode;

// Sends pictures through default_image_library() and judges the result as a file: sources are
// encoded into a TempDir, thumbnailed, and the returned bytes written out again to be probed,
// decoded or searched for text. Stored samples supply the orientation and CMYK cases. The last two
// tests go on to the shared name derived from a path and to the HTTP route, which files its PNG
// under that name. Each test has its own folders, so none depends on another.
std::string sample(const std::string& name) { return std::string(MIRVAL_SAMPLES_DIR) + "/" + name; }

// A w x h picture, opaque unless `alpha`; its left half red, right half blue.
std::string picture_file(const TempDir& dir, const std::string& name, WicContainer container, int w,
                         int h, bool alpha = false) {
  BgraPicture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p.at(x, y);
      const bool left = x < w / 2;
      // Bytes run blue, green, red, alpha: a left pixel is 0, 0, 255 (red), a right one 255, 0, 0
      // (blue).
      px[0] = left ? 0 : 255;
      px[1] = 0;
      px[2] = left ? 255 : 0;
      // Reads as (alpha && y < h / 2) ? 0 : 255. At height 200 with alpha, rows 0 to 99 are fully
      // transparent and rows 100 to 199 opaque.
      px[3] = alpha && y < h / 2 ? 0 : 255;
    }
  }
  const std::string path = dir.sub(name);
  wic_encode_bgra(path, container, w, h, p.pixels, alpha, 1.0f);
  return path;
}

std::string written(const TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir.sub(name);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a caller opens it. Binary mode keeps the 0x0A bytes of a PNG from becoming CR LF.
  std::ofstream(testing::fs_path(path), std::ios::binary) << bytes;
  return path;
}

// Each case brings the longer side down to `side` and scales the other by the same factor: 400 x
// 300 at 128 gives 300 * 128 / 400 = 96, and 90 x 30 at 64 gives 21.33, so 21. The 40 x 20 picture
// is already below 256 and keeps its size. The browser form is JPEG for the opaque picture but PNG
// for the one with transparent pixels, since JPEG has no alpha.
TEST(WicThumbnails, FitsTheLongestSideNeverEnlargesAndChoosesTheBrowserForm) {
  TempDir dir;
  struct Case {
    WicContainer container;
    int w, h;
    bool alpha;
    ThumbnailFormat format;
    int side;
    std::string mime, mode;
    int out_w, out_h;
  } cases[] = {
      {WicContainer::jpeg, 400, 300, false, ThumbnailFormat::png, 128, "image/png", "RGB", 128, 96},
      {WicContainer::jpeg, 300, 400, false, ThumbnailFormat::browser, 100, "image/jpeg", "RGB", 75,
       100},
      {WicContainer::png, 300, 200, true, ThumbnailFormat::browser, 150, "image/png", "RGBA", 150,
       100},
      {WicContainer::bmp, 40, 20, false, ThumbnailFormat::png, 256, "image/png", "RGB", 40, 20},
      {WicContainer::gif, 90, 30, false, ThumbnailFormat::png, 64, "image/png", "RGB", 64, 21},
  };
  for (const Case& c : cases) {
    // The extension tells nothing of the format, so the content has to. Two cases share the width
    // 300 and thus a300.pic; the later one overwrites it once the earlier is done.
    const std::string path =
        picture_file(dir, "a" + std::to_string(c.w) + ".pic", c.container, c.w, c.h, c.alpha);
    ThumbnailSpec wanted;
    wanted.longest_side = c.side;
    wanted.format = c.format;
    ThumbnailOutcome out = default_image_library().thumbnail(path, wanted);
    ASSERT_TRUE(out.picture) << out.error;
    EXPECT_EQ(out.picture->mime_type, c.mime) << c.w;
    EXPECT_EQ(out.picture->width, c.out_w) << c.w;
    EXPECT_EQ(out.picture->height, c.out_h) << c.w;
    ImageProbe probe = default_image_library().probe(written(dir, "out.bin", out.picture->bytes));
    ASSERT_TRUE(probe.opened) << c.w;
    EXPECT_EQ(probe.width, c.out_w) << c.w;
    EXPECT_EQ(probe.height, c.out_h) << c.w;
    EXPECT_EQ(probe.format, c.mime == "image/png" ? "PNG" : "JPEG") << c.w;
    EXPECT_EQ(probe.pixel_mode, c.mode) << c.w;
    // An orientation tag left on pixels that are already upright would make a viewer turn them a
    // second time.
    EXPECT_TRUE(probe.exif.empty()) << c.w;
  }
  // The same from memory (an embedded preview), and content no decoder may see.
  ThumbnailSpec wanted;
  wanted.longest_side = 50;
  const std::string bytes =
      testing::read_file(picture_file(dir, "p.png", WicContainer::png, 200, 100));
  ThumbnailOutcome from_bytes = default_image_library().thumbnail_of_bytes(bytes, wanted);
  ASSERT_TRUE(from_bytes.picture) << from_bytes.error;
  EXPECT_EQ(from_bytes.picture->width, 50);
  EXPECT_EQ(from_bytes.picture->height, 25);
  EXPECT_FALSE(default_image_library().thumbnail_of_bytes("<svg/>", wanted).picture);
  ThumbnailOutcome text =
      default_image_library().thumbnail(dir.write("not.jpg", "%!PS-Adobe-3.0\n"), wanted);
  EXPECT_FALSE(text.picture);
  EXPECT_FALSE(text.error.empty());
}

TEST(WicThumbnails, OrientationSixComesOutUprightAndCmykAsRgb) {
  // One file stands for the whole set: without it the test is skipped, with it the other two
  // samples must be there as well.
  if (!fs::exists(testing::fs_path(sample("jpeg_canon_sx60_orient6.jpg")))) {
    GTEST_SKIP() << "samples are absent (" << MIRVAL_SAMPLES_DIR << ")";
  }
  ThumbnailSpec wanted;  // 256, PNG
  ThumbnailOutcome turned =
      default_image_library().thumbnail(sample("jpeg_canon_sx60_orient6.jpg"), wanted);
  ASSERT_TRUE(turned.picture) << turned.error;
  // The quarter turn swaps the sides before fitting: 1536 x 2048 scaled by 256 / 2048 is 192 x
  // 256. Without the turn it would come out as 256 x 192.
  EXPECT_EQ(turned.picture->width, 192);  // stored 2048 x 1536
  EXPECT_EQ(turned.picture->height, 256);
  ThumbnailOutcome transposed =
      default_image_library().thumbnail(sample("jpeg_orientation5_transpose.jpg"), wanted);
  ASSERT_TRUE(transposed.picture) << transposed.error;
  EXPECT_EQ(transposed.picture->width, 256);  // stored 450 x 600
  EXPECT_EQ(transposed.picture->height, 192);
  wanted.longest_side = 128;
  ThumbnailOutcome cmyk =
      default_image_library().thumbnail(sample("jpeg_cmyk_adobe_ycck.jpg"), wanted);
  ASSERT_TRUE(cmyk.picture) << cmyk.error;
  TempDir dir;
  BgraPicture back;
  wic_decode_bgra(written(dir, "c.png", cmyk.picture->bytes), back.width, back.height, back.pixels);
  EXPECT_EQ(default_image_library().probe(dir.sub("c.png")).pixel_mode, "RGB");
  double sum = 0;
  // Offset 2 is red in BGRA and size / 4 is the number of pixels, so the check below is on the
  // mean red value, which would be 0 for an all-black picture.
  for (std::size_t i = 0; i < back.pixels.size(); i += 4) sum += back.pixels[i + 2];
  EXPECT_GT(sum / (back.pixels.size() / 4), 20.0) << "converted, not black";
}

TEST(WicThumbnails, PngTextChunksAreWrittenAndReadBack) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"Thumb::URI", "file:///C:/Users/ay%C5%9Fe/a%20b.jpg"},
      {"Thumb::MTime", "1700000000"},
      {"Software", "MIRVAL"}};
  ThumbnailSpec wanted;
  wanted.longest_side = 32;
  wanted.png_text = texts;
  ThumbnailOutcome out = default_image_library().thumbnail(
      picture_file(dir, "s.jpg", WicContainer::jpeg, 64, 64), wanted);
  ASSERT_TRUE(out.picture) << out.error;
  auto read = default_image_library().png_text(written(dir, "t.png", out.picture->bytes));
  ASSERT_TRUE(read);
  for (const auto& [key, text] : texts) EXPECT_EQ((*read)[key], text) << key;

  std::optional<std::string> blank = default_image_library().blank_png({{"Thumb::MTime", "5"}});
  ASSERT_TRUE(blank);
  const std::string blank_path = written(dir, "blank.png", *blank);
  ImageProbe probe = default_image_library().probe(blank_path);
  EXPECT_EQ(probe.width, 1);
  EXPECT_EQ(probe.pixel_mode, "RGBA");
  auto blank_texts = default_image_library().png_text(blank_path);
  ASSERT_TRUE(blank_texts);
  EXPECT_EQ((*blank_texts)["Thumb::MTime"], "5");
  // A JPEG under a .png name gives no value at all, as plain text does below: the content decides,
  // not the name.
  EXPECT_FALSE(
      default_image_library().png_text(picture_file(dir, "j.png", WicContainer::jpeg, 4, 4)));
  EXPECT_FALSE(default_image_library().png_text(dir.write("x.png", "not a png")));
}

// The URI is what gets hashed, so two spellings of a path share a thumbnail only if they give the
// same URI, as the plain UNC path and its long-path form do here. Non-ASCII letters are escaped by
// their UTF-8 bytes: ş is C5 9F, hence %C5%9F.
TEST(WicThumbnails, SharedNamesAreTheFileUriPercentEncodedAndItsMd5) {
  struct Case {
    std::string path, uri, md5;
  } cases[] = {
      {"C:\\Users\\ayşe\\Resimler\\a b;c#.jpg",
       "file:///C:/Users/ay%C5%9Fe/Resimler/a%20b%3Bc%23.jpg", "6da73edc531a75b9797f4d6de7124b1c"},
      {"Z:\\tmp\\x(1)+!$&'*,=@~%?[]{}^`|\"<>.jpg",
       "file:///Z:/tmp/x(1)+!$&'*,=@~%25%3F%5B%5D%7B%7D%5E%60%7C%22%3C%3E.jpg",
       "5594708dba1b158a710b4e1d4aa0d729"},
      {"\\\\server\\Paylaş\\x.png", "file://server/Payla%C5%9F/x.png",
       "780b6928ab53b466c7ca32c598839461"},
      {"\\\\?\\UNC\\server\\Paylaş\\x.png", "file://server/Payla%C5%9F/x.png",
       "780b6928ab53b466c7ca32c598839461"},
      {"relative\\a.jpg", "", ""},
      {"\\no-drive.jpg", "", ""},
  };
  for (const Case& c : cases) {
    SharedThumbnailName name = shared_thumbnail_name(c.path);
    EXPECT_EQ(name.uri, c.uri) << c.path;
    // A path without a URI gets an empty file name, not a bare ".png".
    EXPECT_EQ(name.file_name, c.md5.empty() ? "" : c.md5 + ".png") << c.path;
  }
}

TEST(WicThumbnails, TheRouteAnswersFromTheCacheUnderLocalAppData) {
  TempDir program, files, local;
  FakePlatform platform;
  // The folders and LOCALAPPDATA are set before the app is started, so the app never meets other
  // values and the cache lands in the temporary folder.
  platform.program_dir = program.str();
  platform.cwd = files.str();
  platform.env["LOCALAPPDATA"] = local.str();
  const std::string path = picture_file(files, "Çiçek.jpg", WicContainer::jpeg, 300, 150);
  ServedApp served(platform, program.str());
  const std::string target = "/thumbnail?size=128&path=" + url_encode(path);
  RawReply made = served.server.request("GET", target);
  ASSERT_EQ(made.status, 200);
  EXPECT_EQ(made.headers["content-type"], "image/png");
  const std::string entry =
      local.sub("MIRVAL/thumbnails/normal/" + shared_thumbnail_name(path).file_name);
  ASSERT_TRUE(fs::exists(testing::fs_path(entry)));
  // The reply and the cache entry are the same PNG byte for byte, so the text chunks checked next
  // are in the reply too.
  EXPECT_EQ(testing::read_file(entry), made.body);
  auto texts = default_image_library().png_text(entry);
  ASSERT_TRUE(texts);
  EXPECT_EQ((*texts)["Thumb::URI"], shared_thumbnail_name(path).uri);
  EXPECT_EQ((*texts)["Thumb::MTime"],
            std::to_string(platform.file_metadata(path).modified_seconds));
  // The entry is valid, so it is what the cache finds and answers.
  SharedThumbnailCache cache(platform, local.sub("MIRVAL/thumbnails"), default_image_library());
  // The modification time is part of the lookup's input; the source has not been touched since the
  // request, so the entry still matches it.
  EXPECT_EQ(cache.find(path, platform.file_metadata(path), 128), entry);
  RawReply again = served.server.request("GET", target);
  EXPECT_EQ(again.body, made.body);
}

}  // namespace
}  // namespace mirval
