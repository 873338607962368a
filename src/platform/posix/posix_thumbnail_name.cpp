#include "platform/shared_thumbnail_name.h"

#include <glib.h>

namespace mirval {

SharedThumbnailName shared_thumbnail_name(const std::string& absolute_path) {
  SharedThumbnailName name;
  // GLib writes the URI exactly as GIO-based file managers do, so their
  // entries and ours are the same files.
  gchar* uri = g_filename_to_uri(absolute_path.c_str(), nullptr, nullptr);
  if (!uri) return name;
  name.uri = uri;
  g_free(uri);
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_MD5, name.uri.c_str(), -1);
  name.file_name = std::string(digest) + ".png";
  g_free(digest);
  return name;
}

}  // namespace mirval
