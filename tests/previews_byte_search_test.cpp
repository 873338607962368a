/*
 * Compares the block-wise byte search with the plain search of the standard library, on generated
 * text and on a few fixed edge cases. The callback given to for_each_occurrence collects the
 * starts it reports and steers the search: false goes on to the next one, true stops there and
 * makes that start the result. The random generator has a fixed seed, so a failure comes back with
 * the same text.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "previews/byte_search.h"

namespace mirval {
namespace {

// Every start of needle in haystack, overlapping ones included.
std::vector<std::size_t> naive_occurrences(std::string_view haystack, std::string_view needle,
                                           std::size_t from) {
  std::vector<std::size_t> found;
  // Moving on by one byte, not by the needle's length, keeps overlapping starts: BB in BBB is
  // found at 0 and at 1.
  for (std::size_t p = haystack.find(needle, from); p != std::string_view::npos;
       p = haystack.find(needle, p + 1)) {
    found.push_back(p);
  }
  return found;
}

// Haystacks from a small alphabet, so that needles and near-misses abound,
// at every length around the 16-byte blocks. Each is copied into a buffer
// of exactly its size, so that a sanitizer sees any read past its end.
TEST(ByteSearch, AgreesWithAPlainSearchOnEveryLength) {
  // The last two needles, 17 and 34 bytes long, reach past one and two blocks. IEND and
  // GImg:image> hold letters the haystacks lack, so they must never be found.
  const std::vector<std::string> needles = {
      "B",
      "BM",
      "BMB",
      "MMB",
      "BBBM",
      std::string("\xFF\xD8\xFF\xE0", 4),
      "IEND",
      "GImg:image>",
      std::string(17, 'B'),
      std::string(33, 'M') + "B",
  };
  std::mt19937 random(12345);
  for (std::size_t length = 0; length <= 80; ++length) {
    for (int round = 0; round < 40; ++round) {
      std::string text(length, '\0');
      // Even rounds draw from B and M alone, which gives many matches; odd rounds use all five
      // bytes, which the needle of four high bytes requires.
      for (char& c : text) c = "BM\xFF\xD8\xE0"[random() % (round % 2 == 0 ? 2 : 5)];
      auto buffer = std::make_unique<char[]>(length);
      std::copy(text.begin(), text.end(), buffer.get());
      const std::string_view haystack(buffer.get(), length);
      for (const std::string& needle : needles) {
        // For an empty haystack the start 1 already lies past the end.
        for (std::size_t from : {std::size_t{0}, std::size_t{1}, length / 2, length}) {
          const auto expected = naive_occurrences(haystack, needle, from);
          std::vector<std::size_t> found;
          const std::size_t accepted =
              for_each_occurrence(haystack, needle, from, [&](std::size_t p) {
                found.push_back(p);
                return false;
              });
          // The callback refused each start, so the result is npos even when there were matches.
          EXPECT_EQ(accepted, std::string_view::npos);
          ASSERT_EQ(found, expected) << "needle " << needle << " in " << text << " from " << from;
          EXPECT_EQ(find_bytes(haystack, needle, from), haystack.find(needle, from))
              << "needle " << needle << " in " << text << " from " << from;
        }
      }
    }
  }
}

TEST(ByteSearch, StopsAtTheFirstAcceptedOccurrence) {
  const std::string text = "xBMxxBMxxxxxxxxxxxxxxxxxxxxxxxBMxxxxBM";
  std::vector<std::size_t> seen;
  const std::size_t accepted = for_each_occurrence(text, "BM", 0, [&](std::size_t p) {
    seen.push_back(p);
    // The starts 1 and 5 are refused, 30 is accepted, and the BM after it must not be reported.
    return p > 20;
  });
  EXPECT_EQ(accepted, 30u);
  EXPECT_EQ(seen, (std::vector<std::size_t>{1, 5, 30}));
}

TEST(ByteSearch, NeedleLongerThanTheHaystackOrEmpty) {
  EXPECT_EQ(find_bytes("BM", "BMP"), std::string_view::npos);
  EXPECT_EQ(find_bytes("", "B"), std::string_view::npos);
  // From 1 only a single byte is left, fewer than the needle has; from 5 the start itself is
  // beyond the two bytes.
  EXPECT_EQ(find_bytes("BM", "BM", 1), std::string_view::npos);
  EXPECT_EQ(find_bytes("BM", "BM", 5), std::string_view::npos);
}

}  // namespace
}  // namespace mirval
