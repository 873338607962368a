#pragma once

// UTF-8 text as the system carries it: every path and name crosses JSON and
// the file system as UTF-8, converted to std::filesystem::path only at the
// file-system call and back, never through the narrow locale.
//
// Decoding lives here alone (and letter case in letter_case.h), so the
// Unicode library is reached from these two modules only.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirval {

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// One code point of UTF-8 text as next_code_point reads it.
struct CodePoint {
  char32_t value = 0;      // U+FFFD for an ill-formed sequence
  bool valid = false;      // false for an ill-formed sequence
  std::string_view bytes;  // the bytes read, well-formed or not

  // The well-formed text that stands for it: its own bytes, or U+FFFD.
  std::string_view utf8() const { return valid ? bytes : kReplacementCharacter; }
};

namespace detail {
CodePoint next_multibyte_code_point(std::string_view text, std::size_t& at);
}

// Reads the code point that begins at `at` (which must be before the end of
// `text`) and moves `at` past it. An ill-formed sequence is read as one unit
// as far as its longest well-formed beginning goes, so replacing each unit by
// U+FFFD gives the Unicode-recommended replacement.
inline CodePoint next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, true, text.substr(at++, 1)};  // the common case, inline
  return detail::next_multibyte_code_point(text, at);
}

bool is_valid_utf8(std::string_view text);
// The text with each ill-formed sequence replaced by U+FFFD.
std::string with_replacement_characters(std::string_view text);

std::filesystem::path fs_path(std::string_view utf8);
std::string utf8_text(const std::filesystem::path& path);

}  // namespace mirval
