/*
 * Maps a requested name to a file under a root folder and returns a reply holding that file open,
 * or a 403 or 404 text reply. The containment test works on normalised path text and comes before
 * the open, so a name that leads out of the root never touches the disk. content_type_for supplies
 * the type when the caller gives none, from a table built once and shared by later calls.
 */
#include "service/static_files.h"

#include <unordered_map>

#include "platform/letter_case.h"
#include "platform/path_text.h"

namespace mirval {

namespace {

// Built on first use and deliberately never destroyed, so the reference stays valid even while
// other static objects are torn down at exit. Keys are lower case with their dot, which is why
// content_type_for lowers the extension first.
const std::unordered_map<std::string, std::string>& type_table() {
  static const auto* table = new std::unordered_map<std::string, std::string>{
      {".html", "text/html; charset=UTF-8"},
      {".htm", "text/html; charset=UTF-8"},
      {".css", "text/css; charset=UTF-8"},
      {".js", "text/javascript; charset=UTF-8"},
      {".mjs", "text/javascript; charset=UTF-8"},
      {".json", "application/json; charset=UTF-8"},
      {".map", "application/json; charset=UTF-8"},
      {".txt", "text/plain; charset=UTF-8"},
      {".md", "text/markdown; charset=UTF-8"},
      {".csv", "text/csv; charset=UTF-8"},
      {".xml", "text/xml; charset=UTF-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".apng", "image/apng"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".jpe", "image/jpeg"},
      {".jfif", "image/jpeg"},
      {".gif", "image/gif"},
      {".bmp", "image/bmp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".tif", "image/tiff"},
      {".tiff", "image/tiff"},
      {".eps", "application/postscript"},
      {".ai", "application/postscript"},
      {".pdf", "application/pdf"},
      {".dwg", "image/vnd.dwg"},
      {".dxf", "image/vnd.dxf"},
      {".cdr", "application/vnd.corel-draw"},
      {".cdt", "application/vnd.corel-draw"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
  };
  return *table;
}

// "/a/b/" becomes "a/b" and "///" becomes empty. Without its leading slash the name is joined to
// the root instead of starting as an absolute path.
std::string strip_slashes(const std::string& name) {
  std::size_t b = 0, e = name.size();
  while (b < e && (name[b] == '/' || name[b] == '\\')) ++b;
  while (e > b && (name[e - 1] == '/' || name[e - 1] == '\\')) --e;
  return name.substr(b, e - b);
}

}  // namespace

std::string content_type_for(PathStyle style, const std::string& filename) {
  std::string ext = to_lower(path_text::path_extension(style, filename));
  auto it = type_table().find(ext);
  return it != type_table().end() ? it->second : "application/octet-stream";
}

Response static_file_reply(PathStyle style, const std::string& filename, const std::string& root,
                           const std::optional<std::string>& content_type) {
  std::string root_abs = path_text::make_absolute(style, root, "");
  std::string full = path_text::make_absolute(style, root_abs, strip_slashes(filename));
  std::string prefix = root_abs;
  // The separator closes the prefix: with the root "/srv/pics", the file "/srv/pics2/x" would
  // match the bare root but does not match "/srv/pics/". A root that already ends in one, such as
  // "/", must not get a second.
  if (prefix.empty() || !path_text::is_separator(style, prefix.back())) {
    prefix += path_text::separator(style);
  }
  // Tested after normalising, so "../x" is judged by where it leads. A full path shorter than the
  // prefix, such as the root itself, also compares unequal and is refused.
  if (full.compare(0, prefix.size(), prefix) != 0) {
    return text_reply(403, "Forbidden: the file lies outside the served folder.");
  }
  // No file has a NUL in its name, and the system call would stop at it.
  if (full.find('\0') != std::string::npos) return text_reply(404, "Not Found: no such file.");
  // Regular files alone, links followed: a folder or anything else is not
  // found. Opened here, without waiting on a pipe or a device, and sent from
  // the file opened.
  OpenedFile opened = default_platform().open_for_reading(full);
  if (!opened.file) {
    if (opened.status.reason == Status::Reason::not_regular_file) {
      return text_reply(404, "Not Found: not a regular file.");
    }
    return text_reply(404, "Not Found: no such file.");
  }
  Response r;
  r.content_type = content_type ? *content_type : content_type_for(style, full);
  // Carries the open file along with its path, so make_ready has no need to open it again.
  r.file = FileBody{full, std::move(opened.file)};
  return r;
}

}  // namespace mirval
