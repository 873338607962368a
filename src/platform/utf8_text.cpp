#include "platform/utf8_text.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace mirval {

namespace detail {

CodePoint next_multibyte_code_point(std::string_view text, std::size_t& at) {
  // No sequence is longer than four bytes, so ICU never needs to see more;
  // this also keeps its 32-bit offsets small whatever the text's length.
  const std::size_t start = at;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + start);
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size() - start, 4));
  int32_t read = 0;
  UChar32 c;
  U8_NEXT(bytes, read, length, c);
  at = start + static_cast<std::size_t>(read);
  const std::string_view consumed = text.substr(start, static_cast<std::size_t>(read));
  if (c < 0) return {U'\uFFFD', false, consumed};
  return {static_cast<char32_t>(c), true, consumed};
}

}  // namespace detail

bool is_valid_utf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (!next_code_point(text, at).valid) return false;
  }
  return true;
}

std::string with_replacement_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) out += next_code_point(text, at).utf8();
  return out;
}

std::filesystem::path fs_path(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string utf8_text(const std::filesystem::path& path) {
  std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace mirval
