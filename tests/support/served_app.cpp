/*
 * Wires the thumbnail maker, the engine, the route table and a live server into one object for a
 * test. Members are built in the order the class declares them, not the order of the initializer
 * list, and each takes references to earlier ones. Destruction runs backwards, so the server stops
 * and joins its thread before the routes, engine and thumbnails it serves from are gone.
 */
#include "support/served_app.h"

#include "imaging/image_library.h"
#include "routes/server_app.h"
#include "shell/hand_over.h"

namespace mirval::testing {

ThumbnailOptions test_thumbnail_options(const Platform& platform) {
  return {.cache_root = SharedThumbnailCache::default_root(platform), .workers = 2};
}

ServedApp::ServedApp(Platform& platform, const std::string& program_directory, ServerLimits limits)
    : ServedApp(platform, program_directory, default_image_library(),
                test_thumbnail_options(platform), limits) {}

// thumbnail_events is not listed here: its default initializer runs after thumbnails and before
// engine, which is handed its address.
ServedApp::ServedApp(Platform& platform, const std::string& program_directory, Thumbnailer& images,
                     ThumbnailOptions options, ServerLimits limits)
    : thumbnails(platform, images, std::move(options)),
      engine(
          Services{.platform = platform, .observer = &thumbnail_events, .clock = clock.function()},
          program_directory),
      app(build_server_app({.platform = platform,
                            .engine = engine,
                            .thumbnails = thumbnails,
                            .program_directory = program_directory,
                            .open_window = [&platform] { return open_another_window(platform); },
                            .clock = clock.function()})),
      server(app, limits) {}

}  // namespace mirval::testing
