// Pictures whose few bytes declare 65535 x 65535 pixels, through the libvips
// image library: the header is read at once, and an edit or a thumbnail is
// refused before any pixel is read, because the decoding would hold more
// memory than it may or the file cannot hold what it declares. A thumbnail
// that streams is bounded by time instead. The process's address space is
// capped meanwhile, so a picture that slipped through would end this test
// rather than the machine's memory.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <vips/vips8>

#include "engine/mirval_engine.h"
#include "imaging/image_library.h"
#include "imaging/pixel_budget.h"
#include "platform/temporary_name.h"
#include "support/bombs.h"
#include "support/engine_test.h"
#include "support/pictures.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Bomb {
  const char* name;
  std::string bytes;
  int width, height;  // as the header declares; 0: the library refuses the header itself
  // Why a thumbnail is refused, with the library's own limit (1 GiB here)
  // and with a shared budget of 64 MiB; null: not tried.
  const char* alone;
  const char* shared;
};

constexpr const char* kTooLarge = "the picture is too large";
// Far fewer bytes than the format can pack the pixels into: a decoder
// would only fill in missing rows.
constexpr const char* kTooShort = "the file is too short for its picture";

std::vector<Bomb> bombs() {
  using namespace testing;
  return {
      {"gif.gif", gif_declaring(65535, 65535), 65535, 65535, kTooLarge, kTooLarge},
      {"interlaced.png", png_declaring(65535, 65535, true), 65535, 65535, kTooShort, kTooShort},
      {"plain.png", png_declaring(65535, 65535), 65535, 65535, kTooShort, kTooShort},
      {"baseline.jpg", jpeg_declaring(65500, 65500), 65500, 65500, kTooShort, kTooShort},
      {"progressive.jpg", jpeg_declaring(65500, 65500, true), 65500, 65500, kTooShort, kTooShort},
      {"strip.tif", tiff_declaring(65535, 65535), 65535, 65535, kTooLarge, kTooLarge},
      // The largest canvas libvips takes: 1 GiB of RGBA, which a thumbnail
      // alone may just take (not tried here), a shared budget not.
      {"canvas.webp", webp_canvas_declaring(16383, 16383), 16383, 16383, nullptr, kTooLarge},
      {"beyond.webp", webp_canvas_declaring(65535, 65535), 0, 0, "", ""},
  };
}

class PictureBombs : public ::testing::Test {
 protected:
  // A bomb that got through would take the test process past 8 GiB and
  // fail there, not take the machine. AddressSanitizer's shadow memory
  // needs far more address space than that, so its build runs uncapped and
  // relies on the outcomes the tests assert.
  void SetUp() override {
#if !defined(__SANITIZE_ADDRESS__)
    ::getrlimit(RLIMIT_AS, &before_);
    rlimit capped = before_;
    capped.rlim_cur = std::min<rlim_t>(before_.rlim_cur, rlim_t{8} << 30);
    ::setrlimit(RLIMIT_AS, &capped);
#endif
  }
  void TearDown() override {
#if !defined(__SANITIZE_ADDRESS__)
    ::setrlimit(RLIMIT_AS, &before_);
#endif
  }

  std::string write(const Bomb& bomb) {
    const std::string path = dir.sub(bomb.name);
    std::ofstream(fs::path(path), std::ios::binary) << bomb.bytes;
    return path;
  }

  TempDir dir;
  rlimit before_{};
};

TEST_F(PictureBombs, HeadersAreReadAndEditsAndThumbnailsRefusedBeforeAnyPixel) {
  ImageLibrary& images = default_image_library();
  ASSERT_EQ(images.memory_limit(), memory_limit_for(default_platform().physical_memory()));
  MemoryBudget shared(64 << 20);
  const long peak_before = peak_kib();
  for (const Bomb& bomb : bombs()) {
    SCOPED_TRACE(bomb.name);
    const std::string path = write(bomb);

    const ImageProbe probe = images.probe(path);
    EXPECT_EQ(probe.opened, bomb.width != 0);
    EXPECT_EQ(probe.width, bomb.width);
    EXPECT_EQ(probe.height, bomb.height);

    const Status edited = images.edit(default_platform(), path,
                                      PictureEdit::moving_pixels(LosslessEdit::turn_clockwise));
    EXPECT_FALSE(edited.ok);
    if (bomb.width != 0) {
      EXPECT_EQ(edited.reason, Status::Reason::too_large) << edited.message;
      EXPECT_NE(
          edited.message.find("the picture is too large: " + std::to_string(bomb.width) + " x "),
          std::string::npos)
          << edited.message;
    }
    EXPECT_EQ(read_file(path), bomb.bytes);

    for (auto [why, budget] : {std::pair{bomb.alone, static_cast<MemoryBudget*>(nullptr)},
                               std::pair{bomb.shared, &shared}}) {
      if (!why) continue;
      ThumbnailSpec wanted;
      wanted.budget = budget;
      const ThumbnailOutcome out = images.thumbnail(path, wanted);
      EXPECT_FALSE(out.picture);
      EXPECT_NE(out.error.find(why), std::string::npos) << out.error;
      if (bomb.width != 0) {
        EXPECT_TRUE(out.refused) << out.error;
      }
      EXPECT_EQ(shared.taken(), 0u);
    }
    // The same bytes held in memory, as an embedded preview is.
    ThumbnailSpec wanted;
    wanted.budget = &shared;
    const ThumbnailOutcome held = images.thumbnail_of_bytes(bomb.bytes, wanted);
    EXPECT_FALSE(held.picture);
    EXPECT_NE(held.error.find(bomb.shared), std::string::npos) << held.error;
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(is_temporary_name(entry.path().filename().string())) << entry.path();
  }
  // None of them was decoded whole: the peak grew by far less than any of
  // the pictures (the smallest here is 1 GiB).
  EXPECT_LT(peak_kib() - peak_before, 256 * 1024);
}

// A thumbnail that streams (no memory to bound) is stopped by its time
// limit; here one already passed, which a picture written in many strips
// meets after its first.
TEST_F(PictureBombs, AStreamingThumbnailIsStoppedByItsTimeLimit) {
  const std::string path = dir.sub("photo.png");
  testing::write_quarters(path, 3000, 3000);
  ThumbnailSpec wanted;
  wanted.longest_side = 2048;
  wanted.time_limit = std::chrono::milliseconds(0);
  const ThumbnailOutcome stopped = default_image_library().thumbnail(path, wanted);
  EXPECT_FALSE(stopped.picture);
  EXPECT_FALSE(stopped.refused);
  EXPECT_EQ(stopped.error, "the picture took longer than 0 s to read");
  EXPECT_TRUE(default_image_library().thumbnail(path, {}).picture);
}

// An animation is its first frame alone: ten thousand frames on a canvas of
// 2000 x 2000 cost what one does, in the details, a thumbnail and an edit.
TEST_F(PictureBombs, TenThousandFramesCostWhatTheFirstCosts) {
  const std::string path = dir.sub("frames.gif");
  std::ofstream(fs::path(path), std::ios::binary) << testing::gif_of_frames(2000, 2000, 10000);
  ImageLibrary& images = default_image_library();
  const ImageProbe probe = images.probe(path);
  EXPECT_TRUE(probe.opened);
  EXPECT_EQ(probe.width, 2000);

  MemoryBudget shared(64 << 20);
  ThumbnailSpec wanted;
  wanted.budget = &shared;
  const ThumbnailOutcome out = images.thumbnail(path, wanted);
  ASSERT_TRUE(out.picture) << out.error;
  EXPECT_EQ(out.picture->width, 256);

  const Status edited = images.edit(default_platform(), path,
                                    PictureEdit::moving_pixels(LosslessEdit::mirror_left_right));
  ASSERT_TRUE(edited.ok) << edited.message;
  vips::VImage written = vips::VImage::new_from_file(path.c_str());
  EXPECT_EQ(written.width(), 2000);
  EXPECT_EQ(written.get_typeof("n-pages") ? written.get_int("n-pages") : 1, 1);
}

// The page hears of a refused edit in Turkish, and nothing is written.
class RefusedEdits : public testing::EngineTest {};

TEST_F(RefusedEdits, ATooLargePictureIsAnsweredInTurkishAndLeftAsItWas) {
  const std::string bytes = testing::gif_declaring(65535, 65535);
  const std::string path = work.write("bomb.gif", bytes);
  const auto result = engine().rotate_image(path, 90);
  EXPECT_EQ(result["status"], "error");
  EXPECT_EQ(result["message"], "Resim düzenlenemeyecek kadar büyük; dosya olduğu gibi bırakıldı.");
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_TRUE(platform.replaced.empty());
}

}  // namespace
}  // namespace mirval
