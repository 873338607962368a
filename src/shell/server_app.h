#pragma once

// server_app: the route table, built once at start-up after the engine and
// never changed afterwards. Every route of the service is listed in
// server_app.cpp, in one table. `services.thumbnails` must be set: it
// answers /thumbnail.

#include <string>

#include "engine/mirval_engine.h"
#include "engine/services.h"
#include "service/router.h"

namespace mirval {

Router build_server_app(const Services& services, MirvalEngine& engine,
                        const std::string& program_directory);

}  // namespace mirval
