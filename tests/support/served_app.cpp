#include "support/served_app.h"

#include "imaging/image_library.h"
#include "shell/server_app.h"

namespace mirval::testing {

ThumbnailOptions test_thumbnail_options(const Platform& platform) {
  return {.cache_root = SharedThumbnailCache::default_root(platform), .workers = 2};
}

ServedApp::ServedApp(Platform& platform, const std::string& program_directory, ServerLimits limits)
    : ServedApp(platform, program_directory, default_image_library(), test_thumbnail_options(platform),
                limits) {}

ServedApp::ServedApp(Platform& platform, const std::string& program_directory, Thumbnailer& images,
                     ThumbnailOptions options, ServerLimits limits)
    : thumbnails(platform, images, std::move(options)),
      engine(Services{.platform = platform, .thumbnails = &thumbnails}, program_directory),
      app(build_server_app(Services{.platform = platform, .thumbnails = &thumbnails}, engine,
                           program_directory)),
      server(app, limits) {}

}  // namespace mirval::testing
