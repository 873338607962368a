#pragma once

// The program's whole route table over an engine whose program folder is a
// test's own, served on a free loopback port for the length of one test.

#include <string>

#include "engine/mirval_engine.h"
#include "service/router.h"
#include "support/http_client.h"

namespace mirval::testing {

class ServedApp {
 public:
  ServedApp(Platform& platform, const std::string& program_directory, ServerLimits limits = {});

  MirvalEngine engine;
  Router app;
  TestServer server;
};

}  // namespace mirval::testing
