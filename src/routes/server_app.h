#pragma once

// server_app: the route table, built once at start-up after the engine and
// never changed afterwards. Every route of the service is listed in
// server_app.cpp, in one table.

#include <functional>
#include <string>

#include "engine/mirval_engine.h"
#include "platform/platform.h"
#include "platform/start_limit.h"
#include "service/router.h"
#include "thumbnails/thumbnail_maker.h"

namespace mirval {

struct ServerAppParts {
  Platform& platform;
  MirvalEngine& engine;
  ThumbnailMaker& thumbnails;  // answers /thumbnail
  std::string program_directory;
  // Opens one more window on the service, for /api/open-window: at most
  // once a second by `clock`, the later requests of that second answered
  // with that window's outcome.
  std::function<bool()> open_window;
  SteadyClock clock = steady_now;
};

// The route table over `parts`. It also tells the engine that the
// thumbnail cache is a folder of the program's own (never deleted).
Router build_server_app(const ServerAppParts& parts);

}  // namespace mirval
