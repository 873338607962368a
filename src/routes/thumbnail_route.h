#pragma once

// GET /thumbnail: the thumbnails (thumbnails/thumbnail_maker.h) over HTTP.
//
// Parameters by the query-parameters rule: `path`, and `size`, the longest
// side in pixels (64 to 2048, default 256, other values clamped). Answers:
//   404 "Not Found"   empty path, or nothing at it (as the image stream)
//   the file as stored for SVG files
//   the maker's picture, or the placeholder card
// Every picture reply has Cache-Control no-cache and the maker's version tag
// as its ETag, so a page that asks again gets 304 until the file changes. A
// picture that needs a worker is a pending reply (service/pending_reply.h):
// the handler returns at once, and a picture not made within the maker's
// answer limit is answered with a card that carries no ETag.

#include "platform/platform.h"
#include "service/http_types.h"
#include "thumbnails/thumbnail_maker.h"

namespace mirval {

Response thumbnail_route(ThumbnailMaker& thumbnails, const Platform& platform,
                         const Request& request);

}  // namespace mirval
