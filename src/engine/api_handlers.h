#pragma once

// The JSON route handlers: each reads its parameters by its rule, calls one
// engine operation with them unchanged and writes the result as JSON.

#include "engine/mirval_engine.h"
#include "service/http_types.h"

namespace mirval {

Response api_system_tree(MirvalEngine& engine, const Request& request);
Response api_subdirs(MirvalEngine& engine, const Request& request);
Response api_initial_folder(MirvalEngine& engine, const Request& request);
Response api_load_folder(MirvalEngine& engine, const Request& request);
Response api_get_details(MirvalEngine& engine, const Request& request);
Response api_rotate(MirvalEngine& engine, const Request& request);
Response api_flip(MirvalEngine& engine, const Request& request);
Response api_delete(MirvalEngine& engine, const Request& request);
Response api_wallpaper(MirvalEngine& engine, const Request& request);
Response api_show_in_explorer(MirvalEngine& engine, const Request& request);

}  // namespace mirval
