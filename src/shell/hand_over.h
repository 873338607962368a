#pragma once

// One program at a time: a launch that finds the port taken hands its
// argument to the program already running there, which opens a window on
// it, and ends. The running program's side is the route /api/open-window.

#include <functional>
#include <string>

#include "engine/mirval_engine.h"
#include "platform/platform.h"
#include "service/http_types.h"

namespace mirval {

inline constexpr const char* kOpenWindowPath = "/api/open-window";

// Opens one more window on the root address, the way the launch did: the
// browser app window, else another web-view window. False when neither can
// be shown.
bool open_another_window(Platform& platform);

// POST /api/open-window, body parameters: `path` (default ""), the later
// launch's argument made absolute there, or empty for a launch without one.
// A non-empty path takes the command-line argument's place for the first
// folder (and file) from now on; then a window is opened with `open_window`.
// Answers {"status": "ok"}, or {"status": "error", "message": ...} when no
// window could be opened (the argument is taken all the same).
Response api_open_window(MirvalEngine& engine, const std::function<bool()>& open_window,
                         const Request& request);

// The later launch's side: sends this process's first argument (made
// absolute against its current folder) to the program on 127.0.0.1:`port`.
// True only when that program answered that it opened a window; false when
// nothing answers, something else does, or it could open none.
bool hand_over_to_running_program(Platform& platform, unsigned short port);

}  // namespace mirval
