/*
 * Builds the table that ties each path and its allowed methods to a handler. Page and static file
 * routes need just the path style and program folder, the picture routes use the platform or the
 * thumbnail service, and the /api routes go through the engine. The handlers hold the engine and
 * platform by reference and the thumbnail service as a bare pointer, so all three must outlive the
 * returned router.
 */
#include "shell/server_app.h"

#include "engine/api_handlers.h"
#include "service/front_end.h"
#include "service/image_stream.h"
#include "service/thumbnail_service.h"
#include "shell/hand_over.h"

namespace mirval {

Router build_server_app(const Services& services, MirvalEngine& engine,
                        const std::string& program_directory) {
  const std::vector<std::string> get{"GET"};
  const std::vector<std::string> get_post{"GET", "POST"};
  // Turns a plain function into a Handler by binding the engine; the function pointer is copied
  // into the closure, since the parameter is gone once on_engine returns.
  auto on_engine = [&engine](Response (*handler)(MirvalEngine&, const Request&)) -> Handler {
    return [&engine, handler](const Request& request) { return handler(engine, request); };
  };
  Platform& platform = services.platform;
  ThumbnailService* thumbnails = services.thumbnails;
  // The closures capture this by value, so each keeps its own copy of the folder text.
  const std::string& dir = program_directory;
  const PathStyle style = platform.style();
  return Router({
      {"/", get, [style, dir](const Request&) { return index(style, dir); }},
      {kCatchAllPattern, get,
       [style, dir](const Request& r) { return static_assets(style, catch_all_filename(r), dir); }},
      {"/image-stream", get, [&platform](const Request& r) { return image_stream(platform, r); }},
      {"/thumbnail", get, [thumbnails](const Request& r) { return thumbnails->handle(r); }},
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
      // A later launch hands over its argument and has a window opened.
      {kOpenWindowPath, {"POST"},
       [&engine, &platform](const Request& r) {
         return api_open_window(engine, [&platform] { return open_another_window(platform); }, r);
       }},
  });
}

}  // namespace mirval
