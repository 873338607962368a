#pragma once

// The two routes that serve the front-end's files from the program folder.

#include <string>

#include "platform/path_style.h"
#include "service/http_types.h"

namespace mirval {

// index.html of the program folder.
Response index(PathStyle style, const std::string& program_directory);

// A front-end file; a name under "api/" (case-sensitive) is a GET to an API
// path that has no GET route and gets an empty 200 reply, no file looked up.
Response static_assets(PathStyle style, const std::string& filename,
                       const std::string& program_directory);

}  // namespace mirval
