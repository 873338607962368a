#pragma once

// One program at a time: a launch that finds the port taken hands its
// argument to the program already running there, which opens a window on
// it, and ends. The running program's side is the route /api/open-window
// (routes/api_handlers.h).

#include <string>

#include "platform/platform.h"

namespace mirval {

// Opens one more window on the root address, the way the launch did: the
// browser app window, else another web-view window. False when neither can
// be shown.
bool open_another_window(Platform& platform);

// The later launch's side: sends this process's first argument (made
// absolute against its current folder) to the program on 127.0.0.1:`port`.
// True only when that program answered that it opened a window; false when
// nothing answers, something else does, or it could open none.
bool hand_over_to_running_program(Platform& platform, unsigned short port);

}  // namespace mirval
