#pragma once

// The preview picture of a CorelDRAW drawing or template (".cdr", ".cdt").
//
// A file that libzip opens as a ZIP archive is read only as one: the first
// member, in a fixed order of preferred names compared without letter case,
// is read whole. Any other file must be a RIFF file: its DISP chunk (a bare
// DIB, returned as a ".bmp" file) or else the first "BM" bitmap of its first
// 2 MiB. Never throws; every failure is no preview. The file is closed
// before returning.

#include <string>

#include "previews/preview.h"

namespace mirval {

MaybePreview extract_cdr_thumbnail(const std::string& file_path);

}  // namespace mirval
