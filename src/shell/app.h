#pragma once

// Start-up and the window: fixes the program folder, builds the engine and
// the route table, serves on a background thread, and shows the page in a
// browser app window or, failing one, the embedded web-view.

#include "platform/platform.h"

namespace mirval {

inline constexpr const char* kWindowTitle = "MIRVAL Photo Viewer & Manager";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 850;

// The root address of the service, "http://127.0.0.1:53830/".
std::string root_address();

// Starts the first browser candidate that exists as an app window on the root
// address with the program's own profile folder. True when a candidate
// exists, also when starting it failed; false when none does.
bool launch_edge_app(Platform& platform);

// The whole program; returns the exit status.
int run_app(Platform& platform);

}  // namespace mirval
