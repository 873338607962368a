#pragma once

// The desktop's shared thumbnail cache (freedesktop.org), which the file
// managers of Linux desktops read and write too:
//
//   <root>/normal, large, x-large, xx-large   for 128, 256, 512, 1024 px
//   <root>/fail/mirval-<version>/             files no picture could be made of
//
// where <root> is $XDG_CACHE_HOME/thumbnails ($HOME/.cache/thumbnails when
// that is unset or not absolute). Entries are PNG files named by the MD5 of
// the file's URI, carrying Thumb::URI, Thumb::MTime (whole seconds) and
// Thumb::Size, and ours also X-MIRVAL::MTimeNs (the modification time in
// nanoseconds) and X-MIRVAL::FileId (the file's identity on its volume), so
// that a file rewritten within the same second, at the same size, is told
// apart. An entry whose URI, MTime or Size differs from the file's is
// stale; so is one whose MTimeNs or FileId does, where it carries them
// (other writers' entries do not).
// Its folders (the root, the size folders, the failure folders) are made
// 0700, also ones found with another mode, and a link standing in for one
// is refused, as is a link at an entry's name (it is removed, never written
// through); files are 0600. Every write, rename and removal goes through the
// platform (Platform::replace_file: a hidden temporary beside the entry,
// renamed into place), so a reader never sees half a file. A cache that
// cannot be written is no error: store() says false and nothing else
// changes. Safe to use from many threads at once.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/thumbnailer.h"
#include "platform/platform.h"

namespace mirval {

class SharedThumbnailCache {
 public:
  // The standard sizes, smallest first.
  static constexpr int kStandardSizes[] = {128, 256, 512, 1024};

  // `root` empty: no cache at all (nothing found, nothing stored).
  SharedThumbnailCache(Platform& platform, std::string root, Thumbnailer& images);

  // $XDG_CACHE_HOME/thumbnails, else $HOME/.cache/thumbnails; on Windows
  // %LOCALAPPDATA%\MIRVAL\thumbnails. Empty when none is known. Read from
  // the environment on every call.
  static std::string default_root(const Platform& platform);

  // The smallest standard size that holds `longest_side`; nullopt above 1024.
  static std::optional<int> standard_size(int longest_side);

  const std::string& root() const { return root_; }

  // The entry of the file at `absolute_path` (stamped as `file`) in the
  // folder of `standard_size`, when there is one that is not stale.
  std::optional<std::string> find(const std::string& absolute_path, const FileMetadata& file,
                                  int standard_size) const;
  // True when the failure folder marks this very version of the file.
  bool failed(const std::string& absolute_path, const FileMetadata& file) const;

  // The text chunks an entry of this file carries.
  static std::vector<std::pair<std::string, std::string>> entry_text(
      const std::string& absolute_path, const FileMetadata& file);

  // Puts `png` (made with entry_text) in place as the file's entry of
  // `standard_size`. False when the cache cannot be written.
  bool store(const std::string& absolute_path, int standard_size, const std::string& png) const;
  // Marks this version of the file as one no picture can be made of.
  bool store_failure(const std::string& absolute_path, const FileMetadata& file) const;
  // Removes the file's failure mark.
  void remove_failure(const std::string& absolute_path) const;
  // Removes the file's entry of `standard_size`.
  void remove_entry(const std::string& absolute_path, int standard_size) const;
  // Removes the file's entries from every size folder and its failure mark.
  void remove(const std::string& absolute_path) const;

  // Removes the temporary files of this program older than `age`, or last
  // changed before `older_than`, from every folder: what a write cut off by
  // a crash left behind (platform/temporary_name.h).
  void remove_stale_temporaries(std::chrono::seconds age) const;
  void remove_temporaries_older_than(std::chrono::system_clock::time_point older_than) const;

  // Where the file's entry of `standard_size` lives (it may not exist).
  std::string entry_path(const std::string& absolute_path, int standard_size) const;

 private:
  std::string folder(int standard_size) const;
  std::string failure_folder() const;
  bool valid(const std::string& entry, const std::string& absolute_path,
             const FileMetadata& file) const;
  // The folders of the cache from the root down to `folder`, made private.
  bool prepare_folders(const std::vector<std::string>& folders) const;
  bool write(const std::vector<std::string>& folders, const std::string& name,
             const std::string& bytes) const;

  Platform& platform_;
  std::string root_;
  Thumbnailer& images_;
};

}  // namespace mirval
