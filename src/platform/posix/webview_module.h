#pragma once

// The embedded web-view lives in a module of its own (WebKitGTK), loaded
// with dlopen only when the window is to be shown, so the program starts and
// serves where WebKitGTK is not installed.

#include <string>

namespace mirval {

inline constexpr const char* kWebviewModuleName = "mirval_webview.so";
// The module's one entry point: runs the window until it is closed. Returns
// 0 after the window was shown and closed, non-zero when no display could be
// opened.
inline constexpr const char* kWebviewEntryName = "mirval_webview_run";
using WebviewEntry = int (*)(const char* title, const char* url, int width, int height);
// From any thread while the first window runs: one more window. Returns 0
// when the window is on its way, non-zero when no window loop runs.
inline constexpr const char* kWebviewOpenName = "mirval_webview_open";

// False, having shown nothing, when the module cannot be loaded or has no
// display.
bool run_webview_module(const std::string& module_path, const std::string& title,
                        const std::string& url, int width, int height);
// One more window beside the running one. False when run_webview_module is
// not running a window loop.
bool open_webview_module_window(const std::string& title, const std::string& url, int width,
                                int height);

}  // namespace mirval
