#include "support/served_app.h"

#include "imaging/vips/vips_thumbnailer.h"
#include "shell/server_app.h"

namespace mirval::testing {

ServedApp::ServedApp(Platform& platform, const std::string& program_directory, ServerLimits limits)
    : thumbnails(platform, vips_thumbnailer(),
                 {.cache_root = SharedThumbnailCache::default_root(platform), .workers = 2}),
      engine(Services{.platform = platform, .thumbnails = &thumbnails}, program_directory),
      app(build_server_app(Services{.platform = platform, .thumbnails = &thumbnails}, engine,
                           program_directory)),
      server(app, limits) {}

}  // namespace mirval::testing
