#pragma once

// What the engine tells those who keep something about the files it works
// on (the thumbnails made ahead of the page): the engine declares it, and
// whoever listens implements it above the engine, so the engine knows
// nothing of them. Calls come on the engine's thread, one at a time, and
// must return quickly: a listener hands real work to threads of its own.

#include <string>
#include <string_view>
#include <vector>

namespace mirval {

class EngineObserver {
 public:
  virtual ~EngineObserver() = default;

  // A complete listing of `folder`: its images' names, in the listing's
  // order. The views are valid for the length of the call.
  virtual void folder_listed(const std::string& folder,
                             const std::vector<std::string_view>& image_names) = 0;
  // The file at `path` was written anew in place (turned, mirrored).
  virtual void file_rewritten(const std::string& path) = 0;
  // The file at `from` now has the name `to` in the same folder.
  virtual void file_renamed(const std::string& from, const std::string& to) = 0;
  // The file at `from` now lives at `to`, in another folder.
  virtual void file_moved(const std::string& from, const std::string& to) = 0;
  // The file or folder at `path` is gone (to the trash, or for good).
  virtual void file_removed(const std::string& path) = 0;
};

}  // namespace mirval
