#pragma once

// The static file reply: a file under a root folder, sent as stored.
//
// The name, less its leading and trailing slashes and backslashes, is joined
// to the root and normalised on its text; a result outside the root gets 403
// without any file being opened, anything but an existing regular file 404
// (a pipe or a device is never waited on), and a file 200 with its bytes,
// its size as Content-Length and the Content-Type the caller fixes or the
// one its extension names. The file is opened here, through the host's
// platform (Platform::open_for_reading), and the reply carries it open
// (FileBody::opened). `style` is the host's path style (the platform's).

#include <optional>
#include <string>

#include "platform/path_style.h"
#include "service/http_types.h"

namespace mirval {

Response static_file_reply(PathStyle style, const std::string& filename, const std::string& root,
                           const std::optional<std::string>& content_type = std::nullopt);

// The Content-Type for a file name by its extension (letter case ignored);
// text and script types carry "; charset=UTF-8". Unknown extensions give
// "application/octet-stream".
std::string content_type_for(PathStyle style, const std::string& filename);

}  // namespace mirval
