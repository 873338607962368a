#pragma once

// The program's whole route table over an engine whose program folder is a
// test's own, served on a free loopback port for the length of one test.
// The thumbnails use the shared cache the platform's environment names (none
// when it names none), by default with libvips and two workers.

#include <string>

#include "engine/mirval_engine.h"
#include "routes/thumbnail_events.h"
#include "service/router.h"
#include "support/clock_control.h"
#include "support/http_client.h"
#include "thumbnails/thumbnail_maker.h"

namespace mirval::testing {

class ServedApp {
 public:
  ServedApp(Platform& platform, const std::string& program_directory, ServerLimits limits = {});
  ServedApp(Platform& platform, const std::string& program_directory, Thumbnailer& images,
            ThumbnailOptions options, ServerLimits limits = {});

  // The clock that spaces window starts and reveals: still until moved.
  ManualClock clock;
  ThumbnailMaker thumbnails;
  ThumbnailEvents thumbnail_events{thumbnails};
  MirvalEngine engine;
  Router app;
  TestServer server;
};

// Two workers and the cache the platform's environment names.
ThumbnailOptions test_thumbnail_options(const Platform& platform);

}  // namespace mirval::testing
