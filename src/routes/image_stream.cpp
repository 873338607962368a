/*
 * Answers a picture request in two stages: stream_reply chooses the answer from the path's
 * extension, then image_stream marks whatever came back, so 404s and cards carry the user-file
 * headers too. Extensions with a preview reader end in a preview or a card; the rest go to
 * static_file_reply as a name inside their own folder.
 */
#include "routes/image_stream.h"

#include "platform/letter_case.h"
#include "platform/path_text.h"
#include "previews/placeholder_card.h"
#include "service/params.h"
#include "service/request_policy.h"
#include "service/static_files.h"
#include "thumbnails/preview_readers.h"

namespace mirval {

namespace {

Response preview_reply(const Preview& preview) {
  Response r;
  r.content_type = preview.mime_type;
  r.body = preview.bytes;
  return r;
}

Response stream_reply(const Platform& platform, const Request& request) {
  const PathStyle style = platform.style();
  ParamValues values = query_parameters(request, {{"path", ""}});
  const std::string& path = values[0].get_ref<const std::string&>();
  if (path.empty() || !platform.exists(path)) return text_reply(404, "Not Found");

  auto [folder, name] = path_text::split_folder_and_name(style, path);
  // Lower-cased once, so ".SVG" and ".svg" take the same branch in both lookups below.
  std::string ext = to_lower(path_text::path_extension(style, path));

  if (PreviewReader reader = preview_reader_for(ext)) {
    if (MaybePreview preview = reader(path)) return preview_reply(*preview);
    return preview_reply(get_vector_placeholder_svg(name, ext));
  }
  // The file's own folder is the root, made absolute against the current
  // folder as the file system reads a relative path.
  std::string root = path_text::make_absolute(style, platform.current_directory(), folder);
  // These files get their MIME type from here; for the others static_file_reply is left to settle
  // it.
  if (sent_as_stored(ext))
    return static_file_reply(style, name, root, std::string("image/svg+xml"));
  return static_file_reply(style, name, root);
}

}  // namespace

Response image_stream(const Platform& platform, const Request& request) {
  Response reply = stream_reply(platform, request);
  mark_user_file(reply);
  return reply;
}

}  // namespace mirval
