#pragma once

// The picture route: a raster or SVG file as stored; for drawings, CorelDRAW
// and PostScript files the preview cut out of the file, or the placeholder
// card where there is none. Nothing is converted or cached.
//
// 404 "Not Found" for an empty path or one that names nothing. A folder
// named like a drawing gets the card; any other folder 404 from the static
// file reply. Every reply carries the user-file headers (a sandbox and
// nosniff, see service/request_policy.h): the file may be an .html page or a
// scripted .svg, and must not run as a page of the service.

#include "platform/platform.h"
#include "service/http_types.h"

namespace mirval {

Response image_stream(const Platform& platform, const Request& request);

}  // namespace mirval
