/*
 * Answers a thumbnail request by the cheapest means that will do: a 404, an SVG as stored, a 304
 * worked out from metadata, an answer the maker has at hand, and last a deferred reply completed
 * by a callback. Immediate and late answers both pass through reply_for, so they get the same
 * status, body and headers. The entity tag decides caching throughout: an empty one marks a reply
 * that must not be kept.
 */
#include "routes/thumbnail_route.h"

#include <algorithm>
#include <charconv>

#include "platform/letter_case.h"
#include "platform/path_text.h"
#include "previews/placeholder_card.h"
#include "service/params.h"
#include "service/pending_reply.h"
#include "service/request_policy.h"
#include "service/static_files.h"
#include "thumbnails/preview_readers.h"

namespace mirval {

namespace {

constexpr int kSmallest = 64;
constexpr int kLargest = 2048;
constexpr int kDefaultSize = 256;

// Reads the size without throwing. "300" gives 300, "10" gives 64 and "99999999999" gives 2048,
// while "", "abc", "+300" and "300px" give 256 because the whole text must be a number.
int size_from(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // Overflow leaves value unset, so the sign picks the bound. Reading front() is fine here, since
  // an out-of-range result means there were digits.
  if (error == std::errc::result_out_of_range) return text.front() == '-' ? kSmallest : kLargest;
  if (error != std::errc() || stop != end) return kDefaultSize;
  return std::clamp(value, kSmallest, kLargest);
}

// If-None-Match: "*" or a list of entity tags, weak ones compared weakly.
bool matches(const std::string& if_none_match, const std::string& etag) {
  std::size_t start = 0;
  while (start < if_none_match.size()) {
    std::size_t comma = if_none_match.find(',', start);
    if (comma == std::string::npos) comma = if_none_match.size();
    std::string tag = if_none_match.substr(start, comma - start);
    tag.erase(0, tag.find_first_not_of(" \t"));
    // For a blank item the search finds npos, and npos + 1 wraps to 0, so the erase leaves an
    // empty tag instead of throwing.
    tag.erase(tag.find_last_not_of(" \t") + 1);
    // With the weakness mark dropped, W/"a" in the request matches an etag of "a" in quotes.
    if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
    if (tag == "*" || tag == etag) return true;
    start = comma + 1;
  }
  return false;
}

// no-cache still lets the client store the picture but makes it ask again, which is what leads to
// the 304. Without a tag there is nothing to compare, so storing is forbidden.
void keep_headers(Response& reply, const std::string& etag) {
  if (etag.empty()) {
    reply.headers.emplace_back("Cache-Control", "no-store");
  } else {
    reply.headers.emplace_back("Cache-Control", "no-cache");
    reply.headers.emplace_back("ETag", etag);
  }
  mark_user_file(reply);
}

Response picture_reply(std::string bytes, std::string mime_type, const std::string& etag) {
  Response reply;
  reply.content_type = std::move(mime_type);
  reply.body = std::move(bytes);
  keep_headers(reply, etag);
  return reply;
}

// A cache entry as stored: a warm answer is a file read.
Response entry_reply(const std::string& entry, const std::string& etag) {
  Response reply;
  reply.content_type = "image/png";
  // Carries the path alone; the bytes are read when the reply is sent.
  reply.file = FileBody{entry};
  keep_headers(reply, etag);
  return reply;
}

// The card answers for this version of the file with its tag; a card that
// only stands in for a late picture carries none, so it is never kept.
Response card_reply(const std::string& name, const std::string& ext, const std::string& etag) {
  Preview card = get_vector_placeholder_svg(name, ext);
  return picture_reply(std::move(card.bytes), std::move(card.mime_type), etag);
}

Response reply_for(const ThumbnailAnswer& answer, const std::string& name, const std::string& ext) {
  switch (answer.kind) {
    case ThumbnailAnswer::picture:
      if (!answer.file.empty()) return entry_reply(answer.file, answer.etag);
      return picture_reply(answer.bytes, answer.mime_type, answer.etag);
    // A picture that cannot be read gets the card too, until the page has a
    // state of its own for it (answer.reason says why, where it is known).
    case ThumbnailAnswer::card:
    case ThumbnailAnswer::unreadable: return card_reply(name, ext, answer.etag);
    case ThumbnailAnswer::missing: break;
  }
  // Reached when the maker finds the file missing, even though it existed when the route checked.
  return text_reply(404, "Not Found");
}

}  // namespace

Response thumbnail_route(ThumbnailMaker& thumbnails, const Platform& platform,
                         const Request& request) {
  const PathStyle style = platform.style();
  ParamValues values =
      query_parameters(request, {{"path", ""}, {"size", std::to_string(kDefaultSize)}});
  const std::string& path = values[0].get_ref<const std::string&>();
  const int size = size_from(values[1].get_ref<const std::string&>());
  if (path.empty() || !platform.exists(path)) return text_reply(404, "Not Found");

  auto [folder, name] = path_text::split_folder_and_name(style, path);
  const std::string ext = to_lower(path_text::path_extension(style, path));
  if (sent_as_stored(ext)) {
    std::string root = path_text::make_absolute(style, platform.current_directory(), folder);
    Response reply = static_file_reply(style, name, root, std::string("image/svg+xml"));
    mark_user_file(reply);
    return reply;
  }

  // The maker may work after this request has returned, so it gets a path that does not depend on
  // the current folder.
  const std::string file = path_text::make_absolute(style, platform.current_directory(), path);
  FileMetadata metadata;
  try {
    // The file can vanish after the exists check; catching the error here gives a 404 where the
    // server would otherwise answer 500.
    metadata = platform.file_metadata(file);
  } catch (const PlatformError&) {
    return text_reply(404, "Not Found");
  }
  // The tag comes from the metadata and the clamped size, so an unchanged file is confirmed
  // without making or reading a picture.
  if (metadata.kind == FileKind::regular && !request.if_none_match.empty()) {
    const std::string etag = ThumbnailMaker::version_tag(metadata, size);
    if (matches(request.if_none_match, etag)) {
      Response reply;
      reply.status = 304;
      keep_headers(reply, etag);
      return reply;
    }
  }
  if (std::optional<ThumbnailAnswer> now = thumbnails.answer_now(file, metadata, size)) {
    return reply_for(*now, name, ext);
  }

  // The card given here is the answer if the time limit passes first. Its empty tag makes it
  // no-store, so the client does not keep it in place of the real picture.
  DeferredReply deferred = defer_reply(thumbnails.answer_within(), card_reply(name, ext, ""));
  // The callback can run after this function has returned, so it owns copies of the promise, name
  // and extension.
  const bool queued = thumbnails.await(
      file, size, [promise = deferred.promise, name = name, ext](const ThumbnailAnswer& answer) {
        promise.fulfil(reply_for(answer, name, ext));
      });
  // Nothing will fulfil the promise when the job was not queued, so the card is sent now instead
  // of after the full wait.
  if (!queued) return card_reply(name, ext, "");
  return std::move(deferred.response);
}

}  // namespace mirval
