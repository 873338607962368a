#pragma once

// The thumbnails follow the engine: a listing has its pictures made ahead,
// and a file rewritten, renamed, moved or removed loses its cache entries.

#include "engine/engine_observer.h"
#include "thumbnails/thumbnail_maker.h"

namespace mirval {

class ThumbnailEvents final : public EngineObserver {
 public:
  explicit ThumbnailEvents(ThumbnailMaker& thumbnails) : thumbnails_(thumbnails) {}

  void folder_listed(const std::string& folder,
                     const std::vector<std::string_view>& image_names) override {
    thumbnails_.folder_listed(folder, image_names);
  }
  void file_rewritten(const std::string& path) override { thumbnails_.file_changed(path); }
  void file_renamed(const std::string& from, const std::string&) override {
    thumbnails_.file_changed(from);
  }
  void file_moved(const std::string& from, const std::string&) override {
    thumbnails_.file_changed(from);
  }
  void file_removed(const std::string& path) override { thumbnails_.file_changed(path); }

 private:
  ThumbnailMaker& thumbnails_;
};

}  // namespace mirval
