#pragma once

// The outside services the engine and the routes work through, bundled so
// that a new one is added here and in the tests that replace it, not at
// every place an engine is built. Each defaults to the host's own.

#include "imaging/image_library.h"
#include "platform/platform.h"

namespace mirval {

class ThumbnailService;  // service/thumbnail_service.h

struct Services {
  Platform& platform = default_platform();
  ImageLibrary& images = default_image_library();
  // The thumbnails made ahead of the page: told each complete listing and
  // each rewritten file. None: nothing is made ahead.
  ThumbnailService* thumbnails = nullptr;
};

}  // namespace mirval
