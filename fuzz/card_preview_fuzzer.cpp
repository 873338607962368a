/*
 * Splits each input at its first NUL into a name and an extension, builds the placeholder card
 * from them and traps unless the result is an SVG in well-formed UTF-8, whatever bytes went in.
 */
#include <unicode/utf8.h>

#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "previews/placeholder_card.h"

// Input: the name, a NUL, then the extension.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using mirval::fuzz::check;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string name(input.substr(0, split));
  // Without a NUL the whole input is the name and the extension is empty.
  const std::string ext(split == std::string_view::npos ? "" : input.substr(split + 1));
  const mirval::Preview card = mirval::get_vector_placeholder_svg(name, ext);
  check(card.mime_type == "image/svg+xml");
  check(card.bytes.rfind("<svg ", 0) == 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(card.bytes.data());
  const auto length = static_cast<int32_t>(card.bytes.size());
  for (int32_t at = 0; at < length;) {
    UChar32 c;
    // U8_NEXT advances at past the sequence and sets c negative when it is ill-formed.
    U8_NEXT(bytes, at, length, c);
    check(c >= 0);
  }
  return 0;
}
