#include "thumbnails/thumbnail_maker.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/letter_case.h"
#include "platform/path_text.h"
#include "platform/utf8_text.h"
#include "thumbnails/preview_readers.h"

namespace mirval {

namespace {

// The page asks up to this size for its grid; larger ones are the viewer's.
constexpr int kLargestGridSize = 512;

std::string read_whole(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ThumbnailAnswer picture_answer(std::string bytes, std::string mime_type, std::string etag) {
  return {
      ThumbnailAnswer::picture, std::move(bytes), std::move(mime_type), std::move(etag), {}, {}};
}

ThumbnailAnswer entry_answer(std::string entry, std::string etag) {
  return {ThumbnailAnswer::picture, {}, "image/png", std::move(etag), std::move(entry), {}};
}

ThumbnailAnswer card_answer(std::string etag) {
  return {ThumbnailAnswer::card, {}, {}, std::move(etag), {}, {}};
}

// A drawing with no preview gets the card as its answer; a raster picture
// that cannot be made is unreadable.
ThumbnailAnswer failed_answer(bool drawing, std::string etag, std::string reason) {
  if (drawing) return card_answer(std::move(etag));
  return {ThumbnailAnswer::unreadable, {}, {}, std::move(etag), {}, std::move(reason)};
}

}  // namespace

std::string ThumbnailMaker::version_tag(const FileMetadata& file, int size) {
  const std::int64_t nanoseconds = file.modified_seconds * 1000000000 + file.modified_nanoseconds;
  return "\"" + std::to_string(file.size) + "-" + std::to_string(nanoseconds) + "-" +
         std::to_string(file.file_id) + "-" + std::to_string(size) + "\"";
}

ThumbnailMaker::ThumbnailMaker(Platform& platform, Thumbnailer& images, ThumbnailOptions options)
    : platform_(platform),
      images_(images),
      cache_(platform, std::move(options.cache_root), images),
      budget_(options.decoding_budget != 0 ? options.decoding_budget
                                           : memory_limit_for(platform.physical_memory())),
      answer_within_(options.answer_within),
      decoding_time_limit_(options.decoding_time_limit) {
  // The workers are the parallelism: one library thread per picture.
  images_.use_one_thread_per_picture();
  jobs_ = std::make_unique<JobQueue<std::pair<std::string, int>, ThumbnailAnswer>>(
      [this](const std::pair<std::string, int>& job) { return make(job.first, job.second); },
      options.workers);
}

ThumbnailMaker::~ThumbnailMaker() { stop(); }

void ThumbnailMaker::stop() {
  if (jobs_->stopped()) return;
  jobs_->stop();
  // None of ours is being written now; older ones were cut off by a crash.
  cache_.remove_stale_temporaries(std::chrono::minutes(1));
}

std::string ThumbnailMaker::absolute(const std::string& path) const {
  return path_text::make_absolute(platform_.style(), platform_.current_directory(), path);
}

std::optional<ThumbnailAnswer> ThumbnailMaker::answer_now(const std::string& file,
                                                          const FileMetadata& metadata, int size) {
  const std::string ext = to_lower(path_text::path_extension(platform_.style(), file));
  if (metadata.kind == FileKind::folder && preview_reader_for(ext)) return card_answer("");
  if (metadata.kind != FileKind::regular) return ThumbnailAnswer{};

  const std::string etag = version_tag(metadata, size);
  std::optional<int> standard = SharedThumbnailCache::standard_size(size);
  if (standard && *standard <= kLargestGridSize) sizes_asked_.insert(*standard);
  if (standard && *standard == size) {
    if (std::optional<std::string> entry = cache_.find(file, metadata, size)) {
      return entry_answer(std::move(*entry), etag);
    }
  }
  if (marked_failed(file, metadata))
    return failed_answer(preview_reader_for(ext) != nullptr, etag, {});
  // At exit, once the workers have stopped, the card stands in.
  if (jobs_->stopped()) return card_answer("");
  return std::nullopt;
}

bool ThumbnailMaker::await(const std::string& file, int size,
                           std::function<void(const ThumbnailAnswer&)> done) {
  if (jobs_->stopped()) return false;
  jobs_->await({file, size}, std::move(done));
  return true;
}

void ThumbnailMaker::folder_listed(const std::string& folder,
                                   const std::vector<std::string_view>& image_names) {
  if (!sizes_asked_.empty()) {
    usual_sizes_.assign(sizes_asked_.begin(), sizes_asked_.end());
    sizes_asked_.clear();
  }
  std::vector<std::pair<std::string, int>> ahead;
  std::size_t pictures = 0;
  const std::string where = absolute(folder);
  for (std::string_view name : image_names) {
    if (pictures == kMakeAheadLimit) break;
    if (sent_as_stored(to_lower(path_text::name_extension(name)))) continue;
    const std::string file = path_text::join(platform_.style(), where, std::string(name));
    // Every size of a picture before the next picture.
    for (int size : usual_sizes_) ahead.emplace_back(file, size);
    ++pictures;
  }
  jobs_->replace_queue(ahead);
}

void ThumbnailMaker::file_changed(const std::string& path) { cache_.remove(absolute(path)); }

bool ThumbnailMaker::marked_failed(const std::string& file, const FileMetadata& metadata) const {
  {
    std::lock_guard<std::mutex> lock(decoding_mutex_);
    if (decoding_.count(file)) return false;
  }
  return cache_.failed(file, metadata);
}

bool ThumbnailMaker::changed_since(const std::string& file, const FileMetadata& before) const {
  try {
    const FileMetadata now = platform_.file_metadata(file);
    return now.kind != before.kind || now.size != before.size ||
           now.modified_seconds != before.modified_seconds ||
           now.modified_nanoseconds != before.modified_nanoseconds || now.file_id != before.file_id;
  } catch (const std::exception&) {
    return true;
  }
}

ThumbnailAnswer ThumbnailMaker::make(const std::string& file, int size) const {
  try {
    const FileMetadata metadata = platform_.file_metadata(file);
    const std::string ext = to_lower(path_text::path_extension(platform_.style(), file));
    const PreviewReader reader = preview_reader_for(ext);
    if (metadata.kind == FileKind::folder && reader) return card_answer("");
    if (metadata.kind != FileKind::regular) return {};
    const std::string etag = version_tag(metadata, size);

    const std::pair<std::string, int> key{file, size};
    // Made with the workers' shared budget; a failure mark stands while it
    // is decoded, so a decoding that ends the process is not tried again.
    // The mark stays where no picture comes of it.
    auto make_from_file = [&](ThumbnailSpec wanted) -> ThumbnailOutcome {
      wanted.budget = &budget_;
      wanted.urgent = [this, &key] { return jobs_->awaited(key); };
      wanted.time_limit = decoding_time_limit_;
      {
        std::lock_guard<std::mutex> lock(decoding_mutex_);
        ++decoding_[file];
      }
      cache_.store_failure(file, metadata);
      ThumbnailOutcome out;
      try {
        if (!reader) {
          out = images_.thumbnail(file, wanted);
        } else if (MaybePreview preview = reader(file)) {
          out = images_.thumbnail_of_bytes(preview->bytes, wanted);
        } else {
          out.error = "no embedded preview";
        }
      } catch (const std::exception& e) {
        out.error = e.what();
      }
      std::lock_guard<std::mutex> lock(decoding_mutex_);
      // The last decoding of the file settles the mark.
      if (--decoding_[file] == 0) {
        decoding_.erase(file);
        if (out.picture) cache_.remove_failure(file);
      }
      return out;
    };

    std::optional<int> standard = SharedThumbnailCache::standard_size(size);
    if (!standard) {
      // A viewer rendition: made for this request alone, not cached.
      if (marked_failed(file, metadata)) return failed_answer(reader != nullptr, etag, {});
      ThumbnailOutcome out = make_from_file({size, ThumbnailFormat::browser, {}});
      if (!out.picture) return failed_answer(reader != nullptr, etag, out.error);
      return picture_answer(std::move(out.picture->bytes), std::move(out.picture->mime_type), etag);
    }

    std::string png;
    if (std::optional<std::string> entry = cache_.find(file, metadata, *standard)) {
      // Made already (by us or the file manager): a listing made again
      // costs a look at each entry's header, not a read of it.
      if (size == *standard) return entry_answer(std::move(*entry), etag);
      png = read_whole(*entry);
    }
    if (png.empty()) {
      if (marked_failed(file, metadata)) return failed_answer(reader != nullptr, etag, {});
      ThumbnailOutcome out = make_from_file(
          {*standard, ThumbnailFormat::png, SharedThumbnailCache::entry_text(file, metadata)});
      if (!out.picture) return failed_answer(reader != nullptr, etag, out.error);
      png = std::move(out.picture->bytes);
      if (cache_.store(file, *standard, png) && changed_since(file, metadata)) {
        // Rewritten while it was being read (a turn within the same second
        // would pass Thumb::MTime): the entry may hold the old picture.
        cache_.remove_entry(file, *standard);
      }
    }
    if (size == *standard) return picture_answer(std::move(png), "image/png", etag);
    // Between the standard sizes: scaled from the next larger entry.
    ThumbnailOutcome scaled = images_.thumbnail_of_bytes(png, {size, ThumbnailFormat::png, {}});
    if (!scaled.picture) return card_answer(etag);
    return picture_answer(std::move(scaled.picture->bytes), "image/png", etag);
  } catch (const std::exception&) {
    return card_answer("");
  }
}

}  // namespace mirval
