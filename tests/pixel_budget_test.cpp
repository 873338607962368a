// The memory pictures may take: what each decoder holds by its header, the
// limit for a machine, and the budget the thumbnail workers share. Waits
// here are bounded and fail the test rather than hang; nothing is timed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/pixel_budget.h"

namespace mirval {
namespace {

constexpr std::uint64_t MiB = 1 << 20;
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

PictureFile file_of(PictureFormat format, HeaderFacts facts = {}) { return {format, facts}; }

TEST(PixelBudget, TheLimitIsAGibibyteOrAQuarterOfSmallerMachines) {
  EXPECT_EQ(memory_limit_for(0), GiB);  // unknown
  EXPECT_EQ(memory_limit_for(2 * GiB), 512 * MiB);
  EXPECT_EQ(memory_limit_for(4 * GiB), GiB);
  EXPECT_EQ(memory_limit_for(64 * GiB), GiB);
}

TEST(PixelBudget, WhatEachDecoderAndEncoderHoldsByTheHeader) {
  const PixelHeader rgb{4000, 3000, 3, 1};
  const std::uint64_t pixels = 4000 * 3000;
  HeaderFacts interlaced, progressive, strips, tiles, one_strip;
  interlaced.interlaced = true;
  progressive.progressive = true;
  strips.tiff_rows_at_once = 16;
  tiles.tiff_rows_at_once = 256;
  tiles.tiff_tile_width = 256;
  struct Case {
    const char* what;
    PictureFile file;
    std::uint64_t decoder;
  } cases[] = {
      {"GIF: its frame buffer, RGBA", file_of(PictureFormat::gif), pixels * 4},
      {"plain PNG: rows as they come", file_of(PictureFormat::png), 0},
      {"interlaced PNG: the whole picture", file_of(PictureFormat::png, interlaced), pixels * 3},
      {"baseline JPEG: rows as they come", file_of(PictureFormat::jpeg), 0},
      {"progressive JPEG: two bytes a coefficient", file_of(PictureFormat::jpeg, progressive),
       pixels * 3 * 2},
      {"TIFF of 16-row strips", file_of(PictureFormat::tiff, strips), 4000 * 16 * 3},
      {"TIFF of 256-pixel tiles: a row of them, whole tiles", file_of(PictureFormat::tiff, tiles),
       16 * 256 * 256 * 3},
      {"TIFF without RowsPerStrip: one strip of it all", file_of(PictureFormat::tiff, one_strip),
       pixels * 3},
      {"WebP: the frame, RGBA", file_of(PictureFormat::webp), pixels * 4},
      {"HEIF: the picture", file_of(PictureFormat::heif), pixels * 3},
      {"BMP through ImageMagick: 16-bit RGBA", file_of(PictureFormat::bmp), pixels * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decoder_bytes(c.file, rgb), c.decoder);
  }
  EXPECT_EQ(picture_bytes(rgb), pixels * 3);
  EXPECT_EQ(picture_bytes({4000, 3000, 4, 2}, 10), pixels * 8 * 10);
  EXPECT_EQ(encoder_bytes(PictureFormat::jpeg, rgb), 0u);
  EXPECT_EQ(encoder_bytes(PictureFormat::tiff, rgb), 0u);
  EXPECT_EQ(encoder_bytes(PictureFormat::webp, rgb), pixels * 4);
  EXPECT_EQ(encoder_bytes(PictureFormat::gif, rgb), pixels * 5);
  // A header's product that overflows is as large as can be, never small.
  const PixelHeader absurd{UINT32_MAX, UINT32_MAX, 4, 4};
  EXPECT_EQ(picture_bytes(absurd, 1000), UINT64_MAX);
  EXPECT_EQ(decoder_bytes(file_of(PictureFormat::gif), absurd), UINT64_MAX);
}

TEST(PixelBudget, TooLargeTextSaysTheSizesAndThePath) {
  EXPECT_EQ(
      too_large_text({65535, 65535, 3, 1}, 12884508675, GiB, "/x/bomb.png"),
      "the picture is too large: 65535 x 65535 pixels need 12288 MiB of memory, more than the "
      "1024 MiB a picture may take: '/x/bomb.png'");
}

// Waits in bounded steps for `done`; false when it never came.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST(MemoryBudget, AskersLargerThanAllOfItAreRefusedAndNothingNeverWaits) {
  MemoryBudget budget(100);
  auto all = budget.take(100);
  ASSERT_TRUE(all);
  EXPECT_EQ(budget.taken(), 100u);
  EXPECT_FALSE(budget.take(101));  // at once, though the budget is full
  auto nothing = budget.take(0);   // streaming work holds no budget
  ASSERT_TRUE(nothing);
  EXPECT_EQ(budget.taken(), 100u);
  all.reset();
  EXPECT_EQ(budget.taken(), 0u);
}

TEST(MemoryBudget, AWholeEstimateIsTakenOnceTheOthersGiveItBackAwaitedFirst) {
  MemoryBudget budget(100);
  auto held = budget.take(70);
  ASSERT_TRUE(held);
  std::mutex mutex;
  std::vector<std::string> order;
  std::atomic<bool> b_urgent{false};
  const std::function<bool()> not_urgent;
  const std::function<bool()> urgent = [] { return true; };
  const std::function<bool()> b_is_urgent = [&] { return b_urgent.load(); };
  auto taker = [&](const char* name, std::uint64_t bytes, const std::function<bool()>& is_urgent) {
    return std::async(std::launch::async, [&, name, bytes] {
      std::optional<MemoryBudget::Grant> grant = budget.take(bytes, is_urgent);
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(name);
      return grant.has_value();
    });
  };
  // Neither fits beside the 70 held, nor beside each other.
  auto a = taker("made ahead", 60, not_urgent);
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 1; }));
  auto b = taker("made ahead, then asked for", 60, b_is_urgent);
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 2; }));
  auto c = taker("asked for", 60, urgent);
  ASSERT_TRUE(eventually([&] { return budget.waiting() == 3; }));
  // A request comes for the second while it waits.
  b_urgent = true;
  EXPECT_EQ(order.size(), 0u);
  held.reset();
  for (auto* f : {&a, &b, &c}) {
    ASSERT_EQ(f->wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(f->get());
  }
  // Each gave its grant back as it went (the grant ends with its thread's
  // lambda), the urgent ones in the order they came, then the other.
  EXPECT_EQ(order,
            (std::vector<std::string>{"made ahead, then asked for", "asked for", "made ahead"}));
  EXPECT_EQ(budget.taken(), 0u);
}

}  // namespace
}  // namespace mirval
