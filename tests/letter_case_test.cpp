// The Unicode default case mappings, the same on every host and under every
// locale: the Windows build carries ICU's case data in its own library.

#include <gtest/gtest.h>

#include "platform/letter_case.h"

namespace mirval {
namespace {

TEST(LetterCase, DefaultMappingsNotTheTurkishOnes) {
  const struct {
    std::string text, lower, upper;
  } cases[] = {
      {"IiIı", "iiiı", "IIII"},
      {"İstanbul", "i\xCC\x87stanbul", "İSTANBUL"},  // İ lowers to i and a combining dot
      {"straße", "straße", "STRASSE"},
      {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος", "ΟΔΟΣ ΟΔΟΣ"},  // a final sigma at each word's end
      {"ÇİÇEK.JPG", "çi\xCC\x87çek.jpg", "ÇİÇEK.JPG"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
    EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
  }
}

}  // namespace
}  // namespace mirval
