#pragma once

// The outside services the engine works through, bundled so that a new one
// is added here and in the tests that replace it, not at every place an
// engine is built. Each defaults to the host's own.

#include "engine/engine_observer.h"
#include "imaging/image_library.h"
#include "platform/platform.h"
#include "platform/start_limit.h"

namespace mirval {

struct Services {
  Platform& platform = default_platform();
  ImageLibrary& images = default_image_library();
  // Told each complete listing and each file rewritten or removed. None:
  // nobody listens.
  EngineObserver* observer = nullptr;
  // The clock that spaces the starts of other programs (the file manager).
  SteadyClock clock = steady_now;
};

}  // namespace mirval
