#pragma once

// server_app: the route table, built once at start-up after the engine and
// never changed afterwards.

#include <string>

#include "engine/mirval_engine.h"
#include "service/router.h"

namespace mirval {

Router build_server_app(Platform& platform, MirvalEngine& engine,
                        const std::string& program_directory);

}  // namespace mirval
