/*
 * Runs the DWG thumbnail reader on each input through a scratch file and checks any preview
 * against the input's signature and size.
 */
#include <string_view>

#include "fuzz_input.h"
#include "previews/dwg_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using mirval::fuzz::check;
  const auto preview = mirval::extract_dwg_thumbnail(mirval::fuzz::write_input(".dwg", data, size));
  if (!preview) return 0;
  const std::string_view bytes = preview->bytes;
  check(size >= 4 && std::string_view(reinterpret_cast<const char*>(data), 4) == "AC10");
  if (preview->mime_type == "image/bmp") {
    // More than 14 bytes means that something follows the BMP file header.
    check(bytes.substr(0, 2) == "BM" && bytes.size() > 14 && bytes.size() <= 5242880 + 14);
  } else {
    check(preview->mime_type == "image/png" && bytes.size() <= size);
  }
  return 0;
}
