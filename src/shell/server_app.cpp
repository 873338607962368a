#include "shell/server_app.h"

#include "engine/api_handlers.h"
#include "service/front_end.h"
#include "service/image_stream.h"

namespace mirval {

Router build_server_app(Platform& platform, MirvalEngine& engine,
                        const std::string& program_directory) {
  Router app;
  const std::vector<std::string> get{"GET"};
  const std::vector<std::string> get_post{"GET", "POST"};
  app.add("/", get, "index",
          [program_directory](const Request&, const std::string&) { return index(program_directory); });
  app.add(kCatchAllPattern, get, "static_assets",
          [program_directory](const Request&, const std::string& filename) {
            return static_assets(filename, program_directory);
          });
  app.add("/image-stream", get, "image_stream", [&platform](const Request& r, const std::string&) {
    return image_stream(platform, r);
  });
  app.add("/api/system-tree", get, "api_system_tree",
          [&engine](const Request& r, const std::string&) { return api_system_tree(engine, r); });
  app.add("/api/subdirs", get, "api_subdirs",
          [&engine](const Request& r, const std::string&) { return api_subdirs(engine, r); });
  app.add("/api/initial-folder", get, "api_initial_folder",
          [&engine](const Request& r, const std::string&) { return api_initial_folder(engine, r); });
  app.add("/api/load-folder", get_post, "api_load_folder",
          [&engine](const Request& r, const std::string&) { return api_load_folder(engine, r); });
  return app;
}

}  // namespace mirval
