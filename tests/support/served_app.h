#pragma once

// The program's whole route table over an engine whose program folder is a
// test's own, served on a free loopback port for the length of one test.
// The thumbnails use the shared cache the platform's environment names (none
// when it names none) and two workers.

#include <string>

#include "engine/mirval_engine.h"
#include "service/router.h"
#include "service/thumbnail_service.h"
#include "support/http_client.h"

namespace mirval::testing {

class ServedApp {
 public:
  ServedApp(Platform& platform, const std::string& program_directory, ServerLimits limits = {});

  ThumbnailService thumbnails;
  MirvalEngine engine;
  Router app;
  TestServer server;
};

}  // namespace mirval::testing
