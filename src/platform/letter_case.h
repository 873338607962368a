#pragma once

// Letter case by the Unicode default full mappings (ICU, root locale), the
// same under every locale: "I" becomes "i", "İ" becomes "i" + U+0307, "i"
// becomes "I" and "ß" stays "ß" when lower-cased. Lower-cased UTF-8 text compares code point by
// code point when compared byte by byte, so std::string's own ordering serves for sorting.

#include <string>
#include <string_view>

namespace mirval {

// Invalid UTF-8 sequences become U+FFFD in the result.
std::string to_lower(std::string_view utf8);
std::string to_upper(std::string_view utf8);

}  // namespace mirval
