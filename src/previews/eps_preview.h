#pragma once

// The preview picture of an Encapsulated PostScript or Illustrator file
// (".eps", ".ai"), from the first source found of: the TIFF, then the WMF
// section named by a DOS EPS binary header; a JPEG picture among the first
// 4 MiB; an XMP thumbnail (Base64 JPEG) among the first 4 MiB. A header
// section is returned as the file holds it, possibly cut short or empty when
// it points past the file's end. Never throws; every failure is no preview,
// and a failure at one source does not go on to the next. The file is closed
// before returning.

#include <string>

#include "previews/preview.h"

namespace mirval {

MaybePreview extract_eps_ai_thumbnail(const std::string& file_path);

}  // namespace mirval
