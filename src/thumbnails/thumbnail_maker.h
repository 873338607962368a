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
// Memory: the workers' decodings share one budget of bytes (pixel_budget.h,
// the image library's limit for this machine): each picture takes its
// whole estimate, from its header, before any pixel is read, holds nothing
// while it waits, and gives it back once it is encoded; awaited pictures
// go first, and one that needs more than the whole budget is refused (an
// unreadable answer) instead of waiting. Before a picture is decoded its
// failure mark is written, and removed once the picture is made: a picture
// whose decoding ended the process is never tried again (by the pool at the
// next start, say) while the file is that version.
//
// Threads: answer_now(), await(), folder_listed() and file_changed() are
// called from one thread at a time (the service's handler thread). The
// workers make the pictures; they touch only the image library, the preview
// readers and the cache, all safe from many threads at once.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/pixel_budget.h"
#include "imaging/thumbnailer.h"
#include "platform/job_queue.h"
#include "platform/platform.h"
#include "thumbnails/thumbnail_cache.h"

namespace mirval {

struct ThumbnailAnswer {
  // card: the placeholder stands in (a drawing without a preview, a late
  // picture); unreadable: no picture can be made of this raster file
  // (refused by the budget, damaged, or marked as failed before), which
  // the route answers with the card too for now.
  enum Kind { picture, card, unreadable, missing } kind = missing;
  std::string bytes;
  std::string mime_type;
  std::string etag;  // empty when the answer may not be kept
  std::string file;  // when set, the picture is this file's bytes (a cache entry)
  // unreadable: the library's text where it gave one, empty for a mark.
  std::string reason;
};

struct ThumbnailOptions {
  std::string cache_root;  // empty: no cache
  unsigned workers = 0;    // 0: one fewer than the cores, at least one
  // How long a request waits for a picture being made; then the card
  // stands in, and the picture is still finished for the cache.
  std::chrono::milliseconds answer_within{5000};
  // The workers' shared decoding memory; 0: the limit for this machine's
  // memory (pixel_budget.h).
  std::uint64_t decoding_budget = 0;
  // How long a picture that streams may take to decode (ThumbnailSpec).
  std::chrono::milliseconds decoding_time_limit{20000};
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
  MemoryBudget& budget() { return budget_; }
  JobQueue<std::pair<std::string, int>, ThumbnailAnswer>& jobs() { return *jobs_; }

  // The work of one job, on a worker thread.
  ThumbnailAnswer make(const std::string& absolute_path, int size) const;

 private:
  std::string absolute(const std::string& path) const;
  // Whether the file is no longer the version `before` describes.
  bool changed_since(const std::string& file, const FileMetadata& before) const;
  // Whether the file's failure mark says it failed: not while a worker
  // decodes it, since the mark stands during every decoding.
  bool marked_failed(const std::string& file, const FileMetadata& metadata) const;

  Platform& platform_;
  Thumbnailer& images_;
  SharedThumbnailCache cache_;
  mutable MemoryBudget budget_;
  // The files being decoded now, each with how many decodings of it run.
  mutable std::mutex decoding_mutex_;
  mutable std::map<std::string, int> decoding_;
  const std::chrono::milliseconds answer_within_;
  const std::chrono::milliseconds decoding_time_limit_;
  // The standard sizes asked since the last listing, and those a listing
  // makes ahead. One caller thread only.
  std::set<int> sizes_asked_;
  std::vector<int> usual_sizes_{256};
  std::unique_ptr<JobQueue<std::pair<std::string, int>, ThumbnailAnswer>> jobs_;
};

}  // namespace mirval
