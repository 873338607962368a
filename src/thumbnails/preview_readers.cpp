/*
 * Maps an extension's vector family to the function that extracts its embedded preview, or to
 * none.
 */
#include "thumbnails/preview_readers.h"

#include "previews/cdr_preview.h"
#include "previews/dwg_preview.h"
#include "previews/eps_preview.h"
#include "previews/image_extensions.h"

namespace mirval {

PreviewReader preview_reader_for(std::string_view lowered_extension) {
  switch (vector_family(lowered_extension)) {
    case VectorFamily::cad: return extract_dwg_thumbnail;
    case VectorFamily::corel: return extract_cdr_thumbnail;
    case VectorFamily::postscript: return extract_eps_ai_thumbnail;
    // SVG gets null just as a raster picture does, so a caller that must tell them apart asks
    // sent_as_stored as well.
    case VectorFamily::svg:
    case VectorFamily::none: break;
  }
  return nullptr;
}

bool sent_as_stored(std::string_view lowered_extension) {
  return vector_family(lowered_extension) == VectorFamily::svg;
}

}  // namespace mirval
