#pragma once

// GET /thumbnail: small, browser-ready pictures for the grid and the viewer.
//
// Parameters by the query-parameters rule: `path`, and `size`, the longest
// side in pixels (64 to 2048, default 256, other values clamped). Answers:
//   404 "Not Found"   empty path, or nothing at it (as the image stream)
//   the file as stored for SVG files
//   a PNG up to 1024 px (the shared cache's entry as stored where the size
//     is a standard one, else scaled from the next larger entry), above that
//     JPEG for opaque pictures and PNG where there is alpha (not cached)
//   for drawings, CorelDRAW and PostScript files their embedded preview,
//     made the same way, else the placeholder card
//   the placeholder card for a file the image library cannot read
// Every picture reply has Cache-Control no-cache and an ETag made of the
// file's size, modification time in nanoseconds, identity and the size
// asked, so a page that asks again gets 304 until the file changes.
//
// Threads: handle(), folder_listed() and file_changed() run on the server
// thread. A picture already in the cache is answered at once; any other is
// handed to the worker pool, first in its queue, and the reply is pending
// until a worker posts it (the server goes on meanwhile); one not done
// within the answer limit is answered with the card and still finished for
// the cache. The workers touch only the image library, the preview readers
// and the cache.

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/thumbnail_cache.h"
#include "imaging/thumbnails.h"
#include "platform/platform.h"
#include "service/http_types.h"
#include "service/thumbnail_pool.h"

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
  std::chrono::milliseconds answer_within{5000};
};

class ThumbnailService {
 public:
  // How many pictures of a listing are made ahead, at most.
  static constexpr std::size_t kMakeAheadLimit = 10000;

  ThumbnailService(const Platform& platform, Thumbnailer& images, ThumbnailOptions options);
  ~ThumbnailService();

  Response handle(const Request& request);

  // A complete listing's pictures, in its order: the first kMakeAheadLimit
  // are made ahead at the sizes the page has been asking for (256 until it
  // asks), replacing the queue of the listing before.
  void folder_listed(const std::vector<std::string>& image_paths);
  // The file was rewritten (turned, mirrored): its cache entries go, since
  // Thumb::MTime has whole seconds and cannot tell.
  void file_changed(const std::string& path);

  // Lets the pictures being made finish and ends the workers; the queue is
  // dropped, and temporary files a crash left in the cache are removed.
  // Idempotent; the destructor calls it.
  void stop();

  // For tests and benchmarks.
  SharedThumbnailCache& cache() { return cache_; }
  ThumbnailPool<ThumbnailAnswer>& pool() { return *pool_; }

  // The work of one job, on a worker thread.
  ThumbnailAnswer make(const std::string& absolute_path, int size) const;

 private:
  std::string absolute(const std::string& path) const;
  // Whether the file is no longer the version `before` describes.
  bool changed_since(const std::string& file, const FileMetadata& before) const;

  const Platform& platform_;
  Thumbnailer& images_;
  SharedThumbnailCache cache_;
  const std::chrono::milliseconds answer_within_;
  // The standard sizes asked since the last listing, and those a listing
  // makes ahead. Server thread only.
  std::set<int> sizes_asked_;
  std::vector<int> usual_sizes_{256};
  std::unique_ptr<ThumbnailPool<ThumbnailAnswer>> pool_;
};

}  // namespace mirval
