#pragma once

// The preview picture embedded in a CAD drawing (".dwg", ".dxf").
//
// A file that does not begin with "AC10" has none. Otherwise the drawing's
// own preview directory is read when its header points to one (a bare DIB is
// returned as a ".bmp" file), and failing that the first 2 MiB are scanned
// for a plausible Windows bitmap file, then for a PNG picture. Never throws;
// every failure is no preview. The file is closed before returning.

#include <string>

#include "previews/preview.h"

namespace mirval {

MaybePreview extract_dwg_thumbnail(const std::string& file_path);

}  // namespace mirval
