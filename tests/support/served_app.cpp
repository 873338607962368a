#include "support/served_app.h"

#include "shell/server_app.h"

namespace mirval::testing {

ServedApp::ServedApp(Platform& platform, const std::string& program_directory, ServerLimits limits)
    : engine(Services{.platform = platform}, program_directory),
      app(build_server_app(Services{.platform = platform}, engine, program_directory)),
      server(app, limits) {}

}  // namespace mirval::testing
