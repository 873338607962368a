#pragma once

// The JSON route handlers: each reads its parameters by its rule, calls one
// engine operation with them unchanged and writes the result as JSON.

#include <functional>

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

inline constexpr const char* kOpenWindowPath = "/api/open-window";

// POST /api/open-window, body parameters: `path` (default ""), the later
// launch's argument made absolute there, or empty for a launch without one.
// A non-empty path takes the command-line argument's place for the first
// folder (and file) from now on; then a window is opened with `open_window`.
// Answers {"status": "ok"}, or {"status": "error", "message": ...} when no
// window could be opened (the argument is taken all the same).
Response api_open_window(MirvalEngine& engine, const std::function<bool()>& open_window,
                         const Request& request);

}  // namespace mirval
