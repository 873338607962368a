#pragma once

// Making thumbnails: small, browser-ready pictures for the grid and the
// viewer, kept in the desktop's shared cache.
//
// A size is the longest side in pixels (64 to 2048). Up to 1024 px the
// answer is a PNG: the shared cache's entry as stored where the size is a
// standard one, else scaled from the next larger entry; above that JPEG for
// opaque pictures and PNG where there is alpha (not cached). Drawings,
// CorelDRAW and PostScript files are made from their embedded preview
// (thumbnails/preview_readers.h), and a file no picture can be made of is
// answered with the placeholder card. Every answer carries a version tag
// made of the file's size, modification time in nanoseconds, identity and
// the size asked, so a caller can tell when the file has changed.
//
// Threads: answer_now(), await(), folder_listed() and file_changed() are
// called from one thread at a time (the service's handler thread). The
// workers make the pictures; they touch only the image library, the preview
// readers and the cache, all safe from many threads at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/thumbnailer.h"
#include "platform/job_queue.h"
#include "platform/platform.h"
#include "thumbnails/thumbnail_cache.h"

namespace mirval {

struct ThumbnailAnswer {
  enum Kind { picture, card, missing } kind = missing;
  std::string bytes;
  std::string mime_type;
  std::string etag;  // empty when the answer may not be kept
  std::string file;  // when set, the picture is this file's bytes (a cache entry)
};

struct ThumbnailOptions {
  std::string cache_root;  // empty: no cache
  unsigned workers = 0;    // 0: one fewer than the cores, at least one
  // How long a request waits for a picture being made; then the card
  // stands in, and the picture is still finished for the cache.
  std::chrono::milliseconds answer_within{5000};
};

class ThumbnailMaker {
 public:
  // How many pictures of a listing are made ahead, at most.
  static constexpr std::size_t kMakeAheadLimit = 10000;

  // The version tag of an answer for `file` at `size` (an HTTP entity tag).
  static std::string version_tag(const FileMetadata& file, int size);

  ThumbnailMaker(Platform& platform, Thumbnailer& images, ThumbnailOptions options);
  ~ThumbnailMaker();
  ThumbnailMaker(const ThumbnailMaker&) = delete;
  ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

  // The answer for the absolute path `file` (as `metadata` describes it) at
  // `size` when it needs no work: a valid cache entry, the card for a file
  // marked as failed or for a folder named like a drawing, `missing` for
  // anything that is no regular file. nullopt when a worker must make it.
  std::optional<ThumbnailAnswer> answer_now(const std::string& file, const FileMetadata& metadata,
                                            int size);
  // Has a worker make the answer, before any job made ahead, and calls
  // `done` with it on the worker's thread. False, calling nothing, once the
  // workers have stopped.
  bool await(const std::string& file, int size, std::function<void(const ThumbnailAnswer&)> done);

  // A complete listing's pictures, their names in its order: the first
  // kMakeAheadLimit are made ahead at the sizes asked since the listing
  // before (256 until any is asked), replacing the queue of that listing.
  // SVG files are sent as stored and never made.
  void folder_listed(const std::string& folder, const std::vector<std::string_view>& image_names);
  // The file was rewritten, or is gone: its cache entries go, since
  // Thumb::MTime has whole seconds and cannot tell.
  void file_changed(const std::string& path);

  // Lets the pictures being made finish and ends the workers; the queue is
  // dropped, and temporary files a crash left in the cache are removed.
  // Idempotent; the destructor calls it.
  void stop();
  bool stopped() const { return jobs_->stopped(); }
  std::chrono::milliseconds answer_within() const { return answer_within_; }

  // For tests and benchmarks.
  SharedThumbnailCache& cache() { return cache_; }
  JobQueue<std::pair<std::string, int>, ThumbnailAnswer>& jobs() { return *jobs_; }

  // The work of one job, on a worker thread.
  ThumbnailAnswer make(const std::string& absolute_path, int size) const;

 private:
  std::string absolute(const std::string& path) const;
  // Whether the file is no longer the version `before` describes.
  bool changed_since(const std::string& file, const FileMetadata& before) const;

  Platform& platform_;
  Thumbnailer& images_;
  SharedThumbnailCache cache_;
  const std::chrono::milliseconds answer_within_;
  // The standard sizes asked since the last listing, and those a listing
  // makes ahead. One caller thread only.
  std::set<int> sizes_asked_;
  std::vector<int> usual_sizes_{256};
  std::unique_ptr<JobQueue<std::pair<std::string, int>, ThumbnailAnswer>> jobs_;
};

}  // namespace mirval
