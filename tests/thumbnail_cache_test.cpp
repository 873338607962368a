// The shared thumbnail cache itself, on the host's own file system and image
// library: which entries are stale (a rewrite within the same second
// among them), its folders (private, never a link), and the temporary
// files a cut-off write left in it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "imaging/image_library.h"
#include "platform/utf8_text.h"
#include "support/clock_control.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "thumbnails/thumbnail_cache.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::TempDir;
using Texts = std::vector<std::pair<std::string, std::string>>;

class ThumbnailCache : public ::testing::Test {
 protected:
  ThumbnailCache() { platform.real_removals_under = root.str(); }

  // An entry's PNG with the given texts.
  std::string png(const Texts& texts) {
    std::optional<std::string> bytes = default_image_library().blank_png(texts);
    EXPECT_TRUE(bytes);
    return bytes.value_or("");
  }
  bool posix() const { return platform.style() == PathStyle::posix; }

  TempDir root, files;
  FakePlatform platform;
  SharedThumbnailCache cache{platform, root.sub("thumbnails"), default_image_library()};
};

TEST_F(ThumbnailCache, ARewriteInTheSameSecondAtTheSameSizeIsStale) {
  const std::string photo = files.write("photo.jpg", "version one");
  FileMetadata read;
  read.kind = FileKind::regular;
  read.size = 11;
  read.modified_seconds = 1700000000;
  read.modified_nanoseconds = 250000000;
  read.file_id = 4242;
  ASSERT_TRUE(cache.store(photo, 128, png(SharedThumbnailCache::entry_text(photo, read))));
  EXPECT_TRUE(cache.find(photo, read, 128));

  // Each differs from the version the entry was made of in one way only;
  // whole seconds and size alike, the standard keys alone cannot tell.
  FileMetadata later_in_that_second = read, renamed_over = read, older = read;
  later_in_that_second.modified_nanoseconds = 750000000;
  renamed_over.file_id = 4243;
  older.modified_seconds -= 1;
  for (const FileMetadata& now : {later_in_that_second, renamed_over, older}) {
    EXPECT_FALSE(cache.find(photo, now, 128)) << now.modified_nanoseconds << " " << now.file_id;
  }

  // Another program's entry has the standard keys only: its MTime decides.
  Texts standard_only;
  for (const auto& text : SharedThumbnailCache::entry_text(photo, read)) {
    if (text.first.rfind("Thumb::", 0) == 0) standard_only.push_back(text);
  }
  ASSERT_TRUE(cache.store(photo, 256, png(standard_only)));
  EXPECT_TRUE(cache.find(photo, later_in_that_second, 256));
  EXPECT_TRUE(cache.find(photo, renamed_over, 256));
  EXPECT_FALSE(cache.find(photo, older, 256));

  // The failure mark is told apart in the same way.
  ASSERT_TRUE(cache.store_failure(photo, read));
  EXPECT_TRUE(cache.failed(photo, read));
  EXPECT_FALSE(cache.failed(photo, later_in_that_second));
}

TEST_F(ThumbnailCache, ItsFoldersAreMadePrivateAgainAndNeverLinks) {
  const std::string photo = files.write("photo.jpg", "x");
  const FileMetadata file = platform.file_metadata(photo);
  // Made beforehand by someone else, open to everyone.
  fs::create_directories(root.path() / "thumbnails" / "normal");
  fs::create_directories(root.path() / "thumbnails" / "fail");
  for (const char* folder : {"thumbnails", "thumbnails/normal", "thumbnails/fail"}) {
    fs::permissions(root.path() / folder, fs::perms::all);
  }
  ASSERT_TRUE(cache.store(photo, 128, png(SharedThumbnailCache::entry_text(photo, file))));
  ASSERT_TRUE(cache.store_failure(photo, file));
  if (posix()) {
    for (const char* folder : {"thumbnails", "thumbnails/normal", "thumbnails/fail"}) {
      EXPECT_EQ(fs::status(root.path() / folder).permissions() & fs::perms::all,
                fs::perms::owner_all)
          << folder;
    }
  }

  // A size folder that is a link: nothing is written through it.
  TempDir elsewhere;
  if (!testing::make_symlink(elsewhere.path(), root.path() / "thumbnails" / "large", true)) {
    GTEST_SKIP() << testing::kNoLinksHere;
  }
  EXPECT_FALSE(cache.store(photo, 256, png(SharedThumbnailCache::entry_text(photo, file))));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_TRUE(fs::is_symlink(root.path() / "thumbnails" / "large"));

  // An entry that is a link to another file: the link goes, the file it
  // named stays as it was, and a real entry takes the name.
  const std::string victim = elsewhere.write("notes.txt", "the user's notes");
  const std::string entry = cache.entry_path(photo, 128);
  fs::remove(testing::fs_path(entry));
  ASSERT_TRUE(testing::make_symlink(testing::fs_path(victim), testing::fs_path(entry)));
  EXPECT_FALSE(cache.find(photo, file, 128)) << "an entry is never read through a link";
  EXPECT_TRUE(cache.store(photo, 128, png(SharedThumbnailCache::entry_text(photo, file))));
  EXPECT_EQ(testing::read_file(victim), "the user's notes");
  EXPECT_FALSE(fs::is_symlink(testing::fs_path(entry)));
  EXPECT_TRUE(cache.find(photo, file, 128));

  // The root itself as a link: nothing is stored at all.
  SharedThumbnailCache linked{platform, root.sub("linked-root"), default_image_library()};
  ASSERT_TRUE(testing::make_symlink(elsewhere.path(), root.path() / "linked-root", true));
  EXPECT_FALSE(linked.store(photo, 128, png(SharedThumbnailCache::entry_text(photo, file))));
  EXPECT_FALSE(linked.store_failure(photo, file));
  EXPECT_EQ(testing::read_file(victim), "the user's notes");
}

TEST_F(ThumbnailCache, LeftoverTemporariesGoFromEveryFolder) {
  const std::string photo = files.write("photo.jpg", "x");
  const FileMetadata file = platform.file_metadata(photo);
  // Every folder made, by a store in each.
  for (int size : SharedThumbnailCache::kStandardSizes) {
    ASSERT_TRUE(cache.store(photo, size, png(SharedThumbnailCache::entry_text(photo, file))));
  }
  ASSERT_TRUE(cache.store_failure(photo, file));
  std::vector<std::string> folders{"thumbnails/normal", "thumbnails/large", "thumbnails/x-large",
                                   "thumbnails/xx-large"};
  for (const auto& version : fs::directory_iterator(root.path() / "thumbnails" / "fail")) {
    folders.push_back("thumbnails/fail/" + utf8_text(version.path().filename()));
  }
  ASSERT_EQ(folders.size(), 5u);
  const auto started = std::chrono::system_clock::now();
  for (const std::string& folder : folders) {
    testing::set_modified_time(root.write(folder + "/.a.mirval-tmp-Ab12Cd.png", ""), 1000);
    testing::set_modified_time(root.write(folder + "/.b.mirval-tmp-Ab12Cd.png", ""), 4000000000);
  }
  cache.remove_temporaries_older_than(started);
  for (const std::string& folder : folders) {
    EXPECT_FALSE(fs::exists(testing::fs_path(root.sub(folder + "/.a.mirval-tmp-Ab12Cd.png"))))
        << folder;
    EXPECT_TRUE(fs::exists(testing::fs_path(root.sub(folder + "/.b.mirval-tmp-Ab12Cd.png"))))
        << folder;
  }
  EXPECT_TRUE(cache.find(photo, file, 128)) << "the entries stay";
}

}  // namespace
}  // namespace mirval
