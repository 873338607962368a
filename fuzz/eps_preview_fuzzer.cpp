#include <string_view>

#include "fuzz_input.h"
#include "previews/eps_preview.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using mirval::fuzz::check;
  const auto preview =
      mirval::extract_eps_ai_thumbnail(mirval::fuzz::write_input(".eps", data, size));
  if (!preview) return 0;
  const std::string_view mime = preview->mime_type;
  check(mime == "image/tiff" || mime == "image/wmf" || mime == "image/jpeg");
  // Every source is a part of the file or decodes from one: never larger.
  check(preview->bytes.size() <= size);
  return 0;
}
