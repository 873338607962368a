/*
 * Binds the handlers to the objects they work on and returns them as one table of path, methods
 * and handler. The handlers keep references to the engine, platform and thumbnail maker, so those
 * must outlive the Router; the program directory, path style and window opener are copied, so the
 * parts struct itself need not.
 */
#include "routes/server_app.h"

#include <memory>

#include "routes/api_handlers.h"
#include "routes/front_end.h"
#include "routes/image_stream.h"
#include "routes/thumbnail_route.h"

namespace mirval {

Router build_server_app(const ServerAppParts& parts) {
  const std::vector<std::string> get{"GET"};
  // For the two handlers that read the query and then the body, and so can be called either way.
  const std::vector<std::string> get_post{"GET", "POST"};
  MirvalEngine& engine = parts.engine;
  // Adapts a plain handler function to the router's one-argument form. Capturing the local
  // reference by reference binds to the engine itself, so the result stays valid after this
  // function returns.
  auto on_engine = [&engine](Response (*handler)(MirvalEngine&, const Request&)) -> Handler {
    return [&engine, handler](const Request& request) { return handler(engine, request); };
  };
  Platform& platform = parts.platform;
  ThumbnailMaker& thumbnails = parts.thumbnails;
  const std::string dir = parts.program_directory;
  const PathStyle style = platform.style();
  // The thumbnail cache is the program's own data: never deleted through
  // the engine, like the settings folder.
  engine.add_own_folder(thumbnails.cache().root());
  return Router({
      {"/", get, [style, dir](const Request&) { return index(style, dir); }},
      {kCatchAllPattern, get,
       [style, dir](const Request& r) { return static_assets(style, catch_all_filename(r), dir); }},
      {"/image-stream", get, [&platform](const Request& r) { return image_stream(platform, r); }},
      {"/thumbnail", get,
       [&thumbnails, &platform](const Request& r) {
         return thumbnail_route(thumbnails, platform, r);
       }},
      {"/api/system-tree", get, on_engine(api_system_tree)},
      {"/api/subdirs", get, on_engine(api_subdirs)},
      {"/api/initial-folder", get, on_engine(api_initial_folder)},
      {"/api/load-folder", get_post, on_engine(api_load_folder)},
      {"/api/get-details", get_post, on_engine(api_get_details)},
      {"/api/rotate", {"POST"}, on_engine(api_rotate)},
      {"/api/flip", {"POST"}, on_engine(api_flip)},
      {"/api/delete", {"POST"}, on_engine(api_delete)},
      {"/api/wallpaper", {"POST"}, on_engine(api_wallpaper)},
      {"/api/show-in-explorer", {"POST"}, on_engine(api_show_in_explorer)},
      // A later launch hands over its argument and has a window opened, one
      // a second however many launches (or pages) ask.
      {kOpenWindowPath,
       {"POST"},
       [&engine, open_window = parts.open_window,
        window_starts = std::make_shared<StartLimit>(parts.clock)](const Request& r) {
         // The limit sits behind a shared_ptr, so copies of this handler count against the same
         // second. The inner lambda may capture by reference because api_open_window calls it
         // before returning.
         return api_open_window(
             engine, [&] { return window_starts->start_or_join(open_window); }, r);
       }},
  });
}

}  // namespace mirval
