// Pictures whose few bytes declare 65535 x 65535 pixels, through the libvips
// image library: the header is read at once, an edit is refused before any
// pixel is, and a thumbnail either streams (bounded by time) or is refused
// when its decoder would hold the whole picture. The process's address
// space is capped meanwhile, so a picture that slipped through would end
// this test rather than the machine's memory.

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

// What a thumbnail of a bomb comes to.
enum class Thumb { refused, streams, skipped };

struct Bomb {
  const char* name;
  std::string bytes;
  int width, height;  // as the header declares; 0: the library refuses the header itself
  Thumb alone;        // with the library's own limit (1 GiB here)
  Thumb shared;       // with a shared budget of 64 MiB
};

std::vector<Bomb> bombs() {
  using namespace testing;
  return {
      {"gif.gif", gif_declaring(65535, 65535), 65535, 65535, Thumb::refused, Thumb::refused},
      {"interlaced.png", png_declaring(65535, 65535, true), 65535, 65535, Thumb::refused, Thumb::refused},
      // Rows come one by one: a thumbnail streams, stopped by its time limit.
      {"plain.png", png_declaring(65535, 65535), 65535, 65535, Thumb::skipped, Thumb::streams},
      {"baseline.jpg", jpeg_declaring(65500, 65500), 65500, 65500, Thumb::streams, Thumb::skipped},
      // Every coefficient is kept until the last scan.
      {"progressive.jpg", jpeg_declaring(65500, 65500, true), 65500, 65500, Thumb::refused, Thumb::refused},
      {"strip.tif", tiff_declaring(65535, 65535), 65535, 65535, Thumb::refused, Thumb::refused},
      // The largest canvas libvips takes: 1 GiB of RGBA, which a thumbnail
      // alone may just take (not tried here), a shared budget not.
      {"canvas.webp", webp_canvas_declaring(16383, 16383), 16383, 16383, Thumb::skipped, Thumb::refused},
      {"beyond.webp", webp_canvas_declaring(65535, 65535), 0, 0, Thumb::refused, Thumb::refused},
  };
}

class PictureBombs : public ::testing::Test {
 protected:
  void SetUp() override {
    ::getrlimit(RLIMIT_AS, &before_);
    rlimit capped = before_;
    capped.rlim_cur = std::min<rlim_t>(before_.rlim_cur, rlim_t{8} << 30);
    ::setrlimit(RLIMIT_AS, &capped);
  }
  void TearDown() override { ::setrlimit(RLIMIT_AS, &before_); }

  std::string write(const Bomb& bomb) {
    const std::string path = dir.sub(bomb.name);
    std::ofstream(fs::path(path), std::ios::binary) << bomb.bytes;
    return path;
  }

  TempDir dir;
  rlimit before_{};
};

TEST_F(PictureBombs, HeadersAreReadEditsRefusedAndThumbnailsStreamOrAreRefused) {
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

    const Status edited = images.edit(default_platform(), path, PictureEdit::moving_pixels(LosslessEdit::turn_clockwise));
    EXPECT_FALSE(edited.ok);
    if (bomb.width != 0) {
      EXPECT_EQ(edited.reason, Status::Reason::too_large) << edited.message;
      EXPECT_NE(edited.message.find("the picture is too large: " + std::to_string(bomb.width) + " x "),
                std::string::npos)
          << edited.message;
    }
    EXPECT_EQ(read_file(path), bomb.bytes);

    for (auto [kind, budget] : {std::pair{bomb.alone, static_cast<MemoryBudget*>(nullptr)},
                                std::pair{bomb.shared, &shared}}) {
      if (kind == Thumb::skipped) continue;
      ThumbnailSpec wanted;
      wanted.budget = budget;
      wanted.time_limit = std::chrono::milliseconds(500);
      const ThumbnailOutcome out = images.thumbnail(path, wanted);
      if (kind == Thumb::refused) {
        EXPECT_FALSE(out.picture);
        if (bomb.width != 0) EXPECT_TRUE(out.refused) << out.error;
      } else {
        // Made, or stopped by the time limit; either way never refused.
        EXPECT_FALSE(out.refused) << out.error;
        if (!out.picture) EXPECT_NE(out.error.find("took longer than"), std::string::npos) << out.error;
      }
      EXPECT_EQ(shared.taken(), 0u);
    }
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_FALSE(is_temporary_name(entry.path().filename().string())) << entry.path();
  }
  // None of them was decoded whole: the peak grew by far less than any of
  // the pictures (the smallest here is 1 GiB).
  EXPECT_LT(peak_kib() - peak_before, 256 * 1024);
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

  const Status edited = images.edit(default_platform(), path, PictureEdit::moving_pixels(LosslessEdit::mirror_left_right));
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
