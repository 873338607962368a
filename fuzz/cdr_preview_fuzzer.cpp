/*
 * Runs the CDR thumbnail reader on each input through a scratch file; finding nothing is fine, but
 * a preview must be PNG, BMP or JPEG.
 */
#include <string_view>

#include "fuzz_input.h"
#include "previews/cdr_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using mirval::fuzz::check;
  const auto preview = mirval::extract_cdr_thumbnail(mirval::fuzz::write_input(".cdr", data, size));
  if (!preview) return 0;
  const std::string_view mime = preview->mime_type;
  check(mime == "image/png" || mime == "image/bmp" || mime == "image/jpeg");
  return 0;
}
