// Replacing a file whole through the Linux platform: what stays behind when
// the writer or the file system fails, links, modes and temporary names.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "platform/temporary_name.h"
#include "support/temp_dir.h"

// Runs default_platform().replace_file on real files in a fresh TempDir and then looks at what the
// folder holds. The platform hands a writer callback the temporary path, the callback fills that
// file and answers with a Status, and success puts it in the target's place. TextWriter also
// passes the path back, so a test can check the name after the file itself has moved. The sorted
// listing from names_in is what reveals a temporary file left behind.
extern char** environ;

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// A writer that puts `text` at the temporary path and records the path.
struct TextWriter {
  std::string text;
  // A pointer because operator() is const and a copied writer must still report to the caller's
  // string, which has to outlive the call.
  std::string* seen;
  Status operator()(const std::string& temp) const {
    *seen = temp;
    // The stream dies at the end of this statement, so the bytes are flushed and the file is
    // closed before success is reported.
    std::ofstream(testing::fs_path(temp), std::ios::binary) << text;
    return {true, {}};
  }
};

std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting allows comparison with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Drops the file type bits and keeps the permissions with setuid, setgid and sticky.
  return st.st_mode & 07777;
}

TEST(ReplaceFile, WritesBesideThenRenamesKeepingExtensionAndMode) {
  TempDir dir;
  std::string photo = dir.write("photo.jpg", "old");
  ::chmod(photo.c_str(), 0640);
  std::string temp;
  Status r = default_platform().replace_file(photo, TextWriter{"new", &temp});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(read_file(photo), "new");
  // Under the common umask of 022 a new file would get 0644, so 0640 shows that the old file's
  // mode was carried over.
  EXPECT_EQ(mode_of(photo), 0640u);
  EXPECT_EQ(fs::path(temp).parent_path(), dir.path());
  EXPECT_EQ(fs::path(temp).extension(), ".jpg");
  // rfind from position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(fs::path(temp).filename().string().rfind(".photo.mirval-tmp-", 0), 0u) << temp;
  EXPECT_TRUE(is_temporary_name(fs::path(temp).filename().string())) << temp;
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"photo.jpg"});

  // A file that is not there yet is made.
  std::string fresh = dir.sub("config.json");
  ASSERT_TRUE(default_platform().replace_file(fresh, TextWriter{"{}", &temp}).ok);
  EXPECT_EQ(read_file(fresh), "{}");
}

TEST(ReplaceFile, AFailedWriteLeavesTheFileAsItWasAndNothingBeside) {
  TempDir dir;
  std::string photo = dir.write("photo.png", "original bytes");
  struct Case {
    const char* what;
    FileWriter writer;
    std::string message;
  } cases[] = {
      {"the writer reports a failure",
       [](const std::string& temp) -> Status {
         // Half a file exists when the failure is returned, so the listing below proves that it
         // was removed.
         std::ofstream(testing::fs_path(temp)) << "half";
         return {false, "No space left on device"};
       },
       "No space left on device"},
      {"the writer throws",
       [](const std::string&) -> Status { throw std::runtime_error("decoder gave up"); },
       "decoder gave up"},
  };
  for (const Case& c : cases) {
    Status r = default_platform().replace_file(photo, c.writer);
    EXPECT_FALSE(r.ok) << c.what;
    // An exception does not leave replace_file: its what() text becomes the message, just as a
    // returned failure's text does.
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(read_file(photo), "original bytes") << c.what;
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"photo.png"}) << c.what;
  }
}

TEST(ReplaceFile, ALinkIsWrittenThroughToItsFile) {
  TempDir dir;
  std::string real = dir.write("pictures/real.jpg", "old");
  std::string link = dir.sub("link.jpg");
  fs::create_symlink(real, link);
  std::string temp;
  ASSERT_TRUE(default_platform().replace_file(link, TextWriter{"new", &temp}).ok);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(real), "new");
  // The temporary file stands beside the link's target. A rename cannot cross file systems, and
  // one onto the link's own name would replace the link.
  EXPECT_EQ(fs::path(temp).parent_path(), dir.path() / "pictures");
}

TEST(ReplaceFile, WhatCannotBeWrittenFailsBeforeTheWriterRuns) {
  TempDir dir;
  dir.mkdir("folder.jpg");
  // A program that is running cannot be opened for writing, even by root,
  // although a rename over it would succeed.
  std::string busy = dir.sub("busy");
  fs::copy_file("/bin/sleep", busy);
  ::chmod(busy.c_str(), 0755);
  std::string before = read_file(busy);
  // argv takes pointers to writable characters, hence arrays instead of literals. Thirty seconds
  // of sleep keeps the program running through the loop; it is killed afterwards.
  char arg0[] = "busy", arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, busy.c_str(), nullptr, nullptr, argv, environ), 0);

  for (const std::string& path : {dir.sub("folder.jpg"), busy}) {
    bool called = false;
    Status r = default_platform().replace_file(path, [&called](const std::string&) {
      called = true;
      return Status{true, {}};
    });
    EXPECT_FALSE(r.ok) << path;
    EXPECT_FALSE(called) << path;
    EXPECT_NE(r.message.find(path), std::string::npos) << r.message;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(read_file(busy), before);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"busy", "folder.jpg"}));
}

}  // namespace
}  // namespace mirval
