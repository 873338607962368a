#include "shell/server_app.h"

#include "engine/api_handlers.h"
#include "service/front_end.h"

namespace mirval {

Router build_server_app(MirvalEngine& engine, const std::string& program_directory) {
  Router app;
  const std::vector<std::string> get{"GET"};
  const std::vector<std::string> get_post{"GET", "POST"};
  const std::vector<std::string> post{"POST"};
  app.add("/", get, "index",
          [program_directory](const Request&, const std::string&) { return index(program_directory); });
  app.add(kCatchAllPattern, get, "static_assets",
          [program_directory](const Request&, const std::string& filename) {
            return static_assets(filename, program_directory);
          });
  app.add("/api/initial-folder", get, "api_initial_folder",
          [&engine](const Request& r, const std::string&) { return api_initial_folder(engine, r); });
  (void)get_post;
  (void)post;
  return app;
}

}  // namespace mirval
