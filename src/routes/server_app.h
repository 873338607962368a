#pragma once

// server_app: the route table, built once at start-up after the engine and
// never changed afterwards. Every route of the service is listed in
// server_app.cpp, in one table.

#include <functional>
#include <string>

#include "engine/mirval_engine.h"
#include "platform/platform.h"
#include "service/router.h"
#include "thumbnails/thumbnail_maker.h"

namespace mirval {

struct ServerAppParts {
  Platform& platform;
  MirvalEngine& engine;
  ThumbnailMaker& thumbnails;  // answers /thumbnail
  std::string program_directory;
  // Opens one more window on the service, for /api/open-window.
  std::function<bool()> open_window;
};

Router build_server_app(const ServerAppParts& parts);

}  // namespace mirval
