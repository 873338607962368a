#pragma once

// Which reader cuts the picture out of a drawing: the one table the image
// stream and the thumbnails both go by, keyed by the file's extension
// (lower case, with its dot) through its vector family.

#include <string_view>

#include "previews/preview.h"

namespace mirval {

using PreviewReader = MaybePreview (*)(const std::string& path);

// The embedded-preview reader of a drawing (DWG/DXF, CorelDRAW, EPS/AI);
// null for SVG, raster pictures and any other extension.
PreviewReader preview_reader_for(std::string_view lowered_extension);

// SVG: browsers draw it at any size, so it is sent as stored, never decoded
// or scaled by us.
bool sent_as_stored(std::string_view lowered_extension);

}  // namespace mirval
