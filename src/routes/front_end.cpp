/*
 * Both routes hand a name to static_file_reply with the program directory as root, but the API
 * prefix is answered before that lookup.
 */
#include "routes/front_end.h"

#include "service/static_files.h"

namespace mirval {

Response index(PathStyle style, const std::string& program_directory) {
  return static_file_reply(style, "index.html", program_directory);
}

Response static_assets(PathStyle style, const std::string& filename,
                       const std::string& program_directory) {
  // Searching back from position 0 tests the prefix alone: "api/x" matches, "js/api/x" does not.
  if (filename.rfind("api/", 0) == 0) {
    Response empty;
    return empty;
  }
  return static_file_reply(style, filename, program_directory);
}

}  // namespace mirval
