#pragma once

// How the desktop's shared thumbnail cache names a file's thumbnails: by the
// file's URI (file:// and the absolute path, percent-encoded as the desktop's
// file managers write it) and the lower-case hex MD5 of that URI with ".png".
// Only the host knows the URI form its file managers use, so both come from
// the host's implementation.

#include <string>

namespace mirval {

struct SharedThumbnailName {
  std::string uri;        // "file:///home/u/Resimler/a%20b.jpg"
  std::string file_name;  // "<32 hex digits>.png"
};

// The name of the file at `absolute_path`; both fields empty when the path
// cannot be written as a URI (it is not absolute).
SharedThumbnailName shared_thumbnail_name(const std::string& absolute_path);

}  // namespace mirval
