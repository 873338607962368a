// Replacing only the version that was read (ReplaceOptions::expected), on
// the host's own platform: another writer that replaces, rewrites or
// deletes the file while the new version is being made keeps what it did,
// and nothing of ours is left beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/platform.h"
#include "platform/temporary_name.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The version of the file at `path` as an open file reports it.
FileMetadata version_of(const std::string& path) {
  OpenedFile opened = default_platform().open_for_reading(path);
  EXPECT_TRUE(opened.status.ok) << opened.status.message;
  return opened.file ? opened.file->metadata() : FileMetadata{};
}

TEST(ReplaceVersion, OnlyTheVersionReadIsReplaced) {
  struct Case {
    const char* what;
    // What the other writer does while ours is being written; null: nothing.
    std::function<void(const fs::path& file)> meanwhile;
    const char* left;  // the file's content afterwards; null: no file
  } cases[] = {
      {"nobody else", nullptr, "ours"},
      {"a new version renamed over it (a sync tool)",
       [](const fs::path& file) {
         write_bytes(file.parent_path() / "theirs.part", "theirs");
         fs::rename(file.parent_path() / "theirs.part", file);
       },
       "theirs"},
      {"rewritten in place, at another size",
       [](const fs::path& file) { write_bytes(file, "rewritten in place"); }, "rewritten in place"},
      {"deleted", [](const fs::path& file) { fs::remove(file); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string photo = dir.write("photo.jpg", "read");
    const FileMetadata read = version_of(photo);
    ReplaceOptions options;
    options.expected = read;
    const Status r = default_platform().replace_file(
        photo,
        [&](const std::string& temp) {
          write_bytes(testing::fs_path(temp), "ours");
          if (c.meanwhile) c.meanwhile(testing::fs_path(photo));
          return Status::success();
        },
        options);
    EXPECT_EQ(r.ok, c.meanwhile == nullptr) << r.message;
    if (c.meanwhile) {
      EXPECT_EQ(r.reason, Status::Reason::changed_meanwhile) << r.message;
      EXPECT_NE(r.message.find(photo), std::string::npos) << r.message;
    }
    if (c.left) {
      EXPECT_EQ(read_file(photo), c.left);
      EXPECT_EQ(names_in(dir), std::vector<std::string>{"photo.jpg"});
    } else {
      EXPECT_FALSE(fs::exists(testing::fs_path(photo)));
      EXPECT_TRUE(names_in(dir).empty());
    }
  }
}

TEST(ReplaceVersion, AFileChangedBeforeTheWriteIsNotWrittenAtAll) {
  TempDir dir;
  const std::string photo = dir.write("photo.jpg", "read");
  const FileMetadata read = version_of(photo);
  write_bytes(testing::fs_path(photo), "changed since");
  ReplaceOptions options;
  options.expected = read;
  bool wrote = false;
  const Status r = default_platform().replace_file(
      photo,
      [&](const std::string&) {
        wrote = true;
        return Status::success();
      },
      options);
  EXPECT_EQ(r.reason, Status::Reason::changed_meanwhile);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(read_file(photo), "changed since");
  // Without a version to keep to, whatever is there is replaced, as the
  // settings are.
  EXPECT_TRUE(default_platform()
                  .replace_file(photo,
                                [](const std::string& temp) {
                                  write_bytes(testing::fs_path(temp), "settings");
                                  return Status::success();
                                })
                  .ok);
  EXPECT_EQ(read_file(photo), "settings");
}

}  // namespace
}  // namespace mirval
