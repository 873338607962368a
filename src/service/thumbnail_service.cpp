/*
 * Answers thumbnail requests from the shared cache where it can and otherwise from a pool of
 * workers. handle settles what needs no drawing (SVG, 304, a ready entry, a known failure); for
 * the rest it returns a deferred reply, which the pool's callback fulfils with the result of make.
 * make repeats the cache lookup, draws what is missing and stores it for later requests.
 * folder_listed feeds the same pool with pictures likely to be wanted next, in the sizes that
 * handle has recorded. After stop, requests that would need the pool get the placeholder card.
 */
#include "service/thumbnail_service.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/letter_case.h"
#include "platform/path_text.h"
#include "platform/utf8_text.h"
#include "previews/cdr_preview.h"
#include "previews/dwg_preview.h"
#include "previews/eps_preview.h"
#include "previews/placeholder_card.h"
#include "service/params.h"
#include "service/pending_reply.h"
#include "service/request_policy.h"
#include "service/static_files.h"

namespace mirval {

namespace {

constexpr int kSmallest = 64;
constexpr int kLargest = 2048;
constexpr int kDefaultSize = 256;
// The page asks up to this size for its grid; larger ones are the viewer's.
constexpr int kLargestGridSize = 512;

using Reader = MaybePreview (*)(const std::string&);

// A null result means that the image library reads the file itself. The other formats go through a
// reader that extracts an embedded preview.
Reader reader_for(const std::string& ext) {
  if (ext == ".dwg" || ext == ".dxf") return extract_dwg_thumbnail;
  if (ext == ".cdr" || ext == ".cdt") return extract_cdr_thumbnail;
  if (ext == ".eps" || ext == ".ai") return extract_eps_ai_thumbnail;
  return nullptr;
}

// "10" gives 64, "5000" gives 2048, and "12px" or an empty text gives 256.
int size_from(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // An out-of-range result means digits were read, so the text is not empty and front() is valid:
  // "-99999999999" gives 64 and "99999999999" gives 2048.
  if (error == std::errc::result_out_of_range) return text.front() == '-' ? kSmallest : kLargest;
  if (error != std::errc() || stop != end) return kDefaultSize;
  return std::clamp(value, kSmallest, kLargest);
}

// Holds the requested size as well as the file's state, so each size is validated on its own. A
// file of 1000 bytes, modified at 5 s and 7 ns, with id 42, asked at 256, gives
// "1000-5000000007-42-256".
std::string etag_for(const FileMetadata& file, int size) {
  const std::int64_t nanoseconds = file.modified_seconds * 1000000000 + file.modified_nanoseconds;
  return "\"" + std::to_string(file.size) + "-" + std::to_string(nanoseconds) + "-" +
         std::to_string(file.file_id) + "-" + std::to_string(size) + "\"";
}

// If-None-Match: "*" or a list of entity tags, weak ones compared weakly.
bool matches(const std::string& if_none_match, const std::string& etag) {
  std::size_t start = 0;
  while (start < if_none_match.size()) {
    // Splitting at commas is enough because the tags made by etag_for hold digits and hyphens,
    // never a comma.
    std::size_t comma = if_none_match.find(',', start);
    if (comma == std::string::npos) comma = if_none_match.size();
    std::string tag = if_none_match.substr(start, comma - start);
    tag.erase(0, tag.find_first_not_of(" \t"));
    tag.erase(tag.find_last_not_of(" \t") + 1);
    if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
    if (tag == "*" || tag == etag) return true;
    start = comma + 1;
  }
  return false;
}

// An empty tag marks a reply that must not be stored. With a tag, "no-cache" lets the browser
// store the picture but makes it ask again each time, which handle can answer with a 304.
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
  // Only the path is set, so make_ready opens the entry; for a pool answer that happens on the
  // thread that fulfils the promise.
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
    case ThumbnailAnswer::card: return card_reply(name, ext, answer.etag);
    case ThumbnailAnswer::missing: break;
  }
  return text_reply(404, "Not Found");
}

// A file that cannot be opened reads as an empty string, which make takes as no entry and draws
// the picture anew.
std::string read_whole(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ThumbnailAnswer picture_answer(std::string bytes, std::string mime_type, std::string etag) {
  return {ThumbnailAnswer::picture, std::move(bytes), std::move(mime_type), std::move(etag), {}};
}

ThumbnailAnswer card_answer(std::string etag) {
  return {ThumbnailAnswer::card, {}, {}, std::move(etag), {}};
}

}  // namespace

ThumbnailService::ThumbnailService(const Platform& platform, Thumbnailer& images,
                                   ThumbnailOptions options)
    : platform_(platform),
      images_(images),
      cache_(std::move(options.cache_root), images),
      answer_within_(options.answer_within) {
  // The pool is the parallelism: one library thread per picture.
  images_.use_one_thread_per_picture();
  // Created last, since its workers call make, which uses platform_, images_ and cache_. The
  // captured `this` is why the destructor must stop the pool before the members go.
  pool_ = std::make_unique<ThumbnailPool<ThumbnailAnswer>>(
      [this](const std::string& path, int size) { return make(path, size); }, options.workers);
}

ThumbnailService::~ThumbnailService() { stop(); }

void ThumbnailService::stop() {
  // Makes a second call harmless, as when the destructor follows an explicit stop.
  if (pool_->stopped()) return;
  pool_->stop();
  // None of ours is being written now; older ones were cut off by a crash.
  cache_.remove_stale_temporaries(std::chrono::minutes(1));
}

// handle, folder_listed and file_changed all name files through here, so that pool jobs and cache
// entries for one file go by the same path text.
std::string ThumbnailService::absolute(const std::string& path) const {
  return path_text::make_absolute(platform_.style(), platform_.current_directory(), path);
}

Response ThumbnailService::handle(const Request& request) {
  const PathStyle style = platform_.style();
  // The values come back in the order of this list, path first and size second, and the references
  // below point into `values`.
  ParamValues values = query_parameters(request, {{"path", ""}, {"size", std::to_string(kDefaultSize)}});
  const std::string& path = values[0].get_ref<const std::string&>();
  const int size = size_from(values[1].get_ref<const std::string&>());
  if (path.empty() || !platform_.exists(path)) return text_reply(404, "Not Found");

  auto [folder, name] = path_text::split_folder_and_name(style, path);
  const std::string ext = to_lower(path_text::path_extension(style, path));
  if (ext == ".svg") {
    // Browsers draw SVG at any size: sent as stored.
    std::string root = path_text::make_absolute(style, platform_.current_directory(), folder);
    Response reply = static_file_reply(style, name, root, std::string("image/svg+xml"));
    mark_user_file(reply);
    return reply;
  }

  const std::string file = absolute(path);
  FileMetadata metadata;
  try {
    // The file may vanish between the exists check and this call, so a failure here is also a 404.
    metadata = platform_.file_metadata(file);
  } catch (const PlatformError&) {
    return text_reply(404, "Not Found");
  }
  // A folder named like "x.dwg" gets the card, untagged; any other folder gets 404.
  if (metadata.kind == FileKind::folder && reader_for(ext)) return card_reply(name, ext, "");
  if (metadata.kind != FileKind::regular) return text_reply(404, "Not Found");

  const std::string etag = etag_for(metadata, size);
  // Answered before the cache or the pool is asked: the tag needs only the metadata, so a picture
  // that has not changed costs no drawing.
  if (!request.if_none_match.empty() && matches(request.if_none_match, etag)) {
    Response reply;
    reply.status = 304;
    keep_headers(reply, etag);
    return reply;
  }

  std::optional<int> standard = SharedThumbnailCache::standard_size(size);
  // Remembered for folder_listed, which makes these sizes ahead. No lock is taken, so calls to
  // handle and folder_listed must not overlap.
  if (standard && *standard <= kLargestGridSize) sizes_asked_.insert(*standard);
  // Only a request for exactly a standard size can be sent straight from its entry; one in between
  // has to be scaled, which is left to a worker.
  if (standard && *standard == size) {
    if (std::optional<std::string> entry = cache_.find(file, metadata, size)) {
      return entry_reply(*entry, etag);
    }
  }
  // A failure recorded for this version of the file is not tried again. The card carries the tag,
  // so it can be revalidated until the file changes.
  if (cache_.failed(file, metadata)) return card_reply(name, ext, etag);

  // At exit, once the workers have stopped, the card stands in.
  if (pool_->stopped()) return card_reply(name, ext, "");
  DeferredReply deferred = defer_reply(answer_within_, card_reply(name, ext, ""));
  // The callback may run long after handle has returned, so it owns copies of all it uses. `name =
  // name` is spelled out because `name` is a structured binding, which C++17 does not let a lambda
  // capture plainly.
  pool_->await(file, size,
               [promise = deferred.promise, name = name, ext](const ThumbnailAnswer& answer) {
                 promise.fulfil(reply_for(answer, name, ext));
               });
  // A member of a local is not moved implicitly on return, so without std::move the reply would be
  // copied.
  return std::move(deferred.response);
}

void ThumbnailService::folder_listed(const std::vector<std::string>& image_paths) {
  // Sizes asked for since the last listing become the usual ones. If none were asked for, the
  // earlier ones stay, so passing quickly through folders does not lose them.
  if (!sizes_asked_.empty()) {
    usual_sizes_.assign(sizes_asked_.begin(), sizes_asked_.end());
    sizes_asked_.clear();
  }
  std::vector<std::string> ahead;
  ahead.reserve(std::min(image_paths.size(), kMakeAheadLimit));
  for (const std::string& path : image_paths) {
    if (ahead.size() == kMakeAheadLimit) break;
    // SVG files are sent as stored and need no picture; skipped here, they do not count towards
    // the limit.
    if (to_lower(path_text::path_extension(platform_.style(), path)) == ".svg") continue;
    ahead.push_back(absolute(path));
  }
  pool_->make_ahead(ahead, usual_sizes_);
}

void ThumbnailService::file_changed(const std::string& path) { cache_.remove(absolute(path)); }

bool ThumbnailService::changed_since(const std::string& file, const FileMetadata& before) const {
  try {
    const FileMetadata now = platform_.file_metadata(file);
    return now.kind != before.kind || now.size != before.size ||
           now.modified_seconds != before.modified_seconds ||
           now.modified_nanoseconds != before.modified_nanoseconds || now.file_id != before.file_id;
  } catch (const std::exception&) {
    // A file that can no longer be examined counts as changed, so make drops the entry rather than
    // keep one it cannot vouch for.
    return true;
  }
}

// Runs on the pool's workers. It reads the metadata afresh instead of taking it from handle, since
// the file may have changed while the job was queued, and the tag has to describe the version
// drawn.
ThumbnailAnswer ThumbnailService::make(const std::string& file, int size) const {
  try {
    const FileMetadata metadata = platform_.file_metadata(file);
    const std::string ext = to_lower(path_text::path_extension(platform_.style(), file));
    const Reader reader = reader_for(ext);
    if (metadata.kind == FileKind::folder && reader) return card_answer("");
    if (metadata.kind != FileKind::regular) return {};
    const std::string etag = etag_for(metadata, size);

    auto make_from_file = [&](const ThumbnailSpec& wanted) -> ThumbnailOutcome {
      if (!reader) return images_.thumbnail(file, wanted);
      MaybePreview preview = reader(file);
      // No preview becomes an outcome without a picture, so both ways of reading a file fail alike
      // for the code below.
      if (!preview) return {std::nullopt, "no embedded preview"};
      return images_.thumbnail_of_bytes(preview->bytes, wanted);
    };

    std::optional<int> standard = SharedThumbnailCache::standard_size(size);
    if (!standard) {
      // A viewer rendition: made for this request alone, not cached.
      ThumbnailOutcome out = make_from_file({size, ThumbnailFormat::browser, {}});
      if (!out.picture) return card_answer(etag);
      return picture_answer(std::move(out.picture->bytes), std::move(out.picture->mime_type), etag);
    }

    std::string png;
    if (std::optional<std::string> entry = cache_.find(file, metadata, *standard)) {
      // Made already (by us or the file manager): a listing made again
      // costs a look at each entry's header, not a read of it.
      if (size == *standard) return {ThumbnailAnswer::picture, {}, "image/png", etag, *entry};
      // The size asked for lies between standard sizes, so the entry's bytes are needed for
      // scaling. If they read as empty, the next block draws the picture again.
      png = read_whole(*entry);
    }
    if (png.empty()) {
      if (cache_.failed(file, metadata)) return card_answer(etag);
      ThumbnailOutcome out = make_from_file(
          {*standard, ThumbnailFormat::png, SharedThumbnailCache::entry_text(file, metadata)});
      if (!out.picture) {
        // Recorded so that later requests for this version, in handle and here, get the card
        // without another attempt.
        cache_.store_failure(file, metadata);
        return card_answer(etag);
      }
      png = std::move(out.picture->bytes);
      // The second check runs only if the entry was stored, and compares with the metadata read
      // before drawing began. The picture is still sent to whoever waits; its tag is that of the
      // old state, so a changed file gets a new one on the next request.
      if (cache_.store(file, *standard, png) && changed_since(file, metadata)) {
        // Rewritten while it was being read (a turn within the same second
        // would pass Thumb::MTime): the entry may hold the old picture.
        cache_.remove_entry(file, *standard);
      }
    }
    if (size == *standard) return picture_answer(std::move(png), "image/png", etag);
    // Between the standard sizes: scaled from the next larger entry.
    ThumbnailOutcome scaled = images_.thumbnail_of_bytes(png, {size, ThumbnailFormat::png, {}});
    // The stored entry is good even though scaling it failed, so no failure is recorded against
    // the file.
    if (!scaled.picture) return card_answer(etag);
    return picture_answer(std::move(scaled.picture->bytes), "image/png", etag);
  } catch (const std::exception&) {
    // An unexpected error may pass, so the card goes out untagged and nothing is recorded; the
    // next request tries again.
    return card_answer("");
  }
}

}  // namespace mirval
