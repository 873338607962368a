#pragma once

// The card shown in place of a vector or CAD file that carries no preview: a
// 400 x 300 SVG document naming the file's type, its family and the file's
// name (cut at 28 code points). name and ext are UTF-8; ext is the extension
// with its dot. Always yields UTF-8 SVG text without a byte-order mark and
// the MIME type "image/svg+xml"; ill-formed UTF-8 in the inputs is written as
// U+FFFD so the document stays well-formed UTF-8.

#include <string>

#include "previews/preview.h"

namespace mirval {

Preview get_vector_placeholder_svg(const std::string& name, const std::string& ext);

}  // namespace mirval
