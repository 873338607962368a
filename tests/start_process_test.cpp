// Starting a process on Linux: the child gets the standard streams alone,
// and a start that fails says why.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(StartProcess, TheChildInheritsNoFileButTheStandardStreams) {
  TempDir dir;
  // Opened without close-on-exec, as the service's sockets are.
  // Moved high, away from the numbers the shell itself opens while listing.
  int first = ::open(dir.write("held", "x").c_str(), O_RDONLY);
  int open_fd = ::fcntl(first, F_DUPFD, 50);
  ::close(first);
  ASSERT_GE(open_fd, 50);
  std::string out = dir.sub("fds");
  std::string script = "for f in /proc/$$/fd/*; do echo ${f##*/}; done > '" + out + ".part'; mv '" +
                       out + ".part' '" + out + "'";
  Status r = default_platform().start_process("/bin/sh", {"-c", script});
  ASSERT_TRUE(r.ok) << r.message;
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(open_fd);
  std::istringstream listed(read_file(out));
  std::vector<int> fds;
  for (int fd; listed >> fd;) fds.push_back(fd);
  ASSERT_FALSE(fds.empty());
  EXPECT_EQ(std::count(fds.begin(), fds.end(), open_fd), 0) << "fd " << open_fd << " in\n" << read_file(out);
}

// A start that fails says which call failed, with the error's text and its
// number, and names the program.
TEST(StartProcess, AFailedStartKeepsTheErrorNumberAndItsText) {
  TempDir dir;
  const std::string not_executable = dir.write("plain.sh", "#!/bin/sh\nexit 0\n");
  ::chmod(not_executable.c_str(), 0644);
  const struct {
    std::string executable;
    int err;
  } cases[] = {
      {dir.sub("missing"), ENOENT},
      {not_executable, EACCES},
  };
  for (const auto& c : cases) {
    Status r = default_platform().start_process(c.executable, {});
    EXPECT_FALSE(r.ok) << c.executable;
    EXPECT_EQ(r.message, "posix_spawn: " + std::string(std::strerror(c.err)) + " (errno " +
                             std::to_string(c.err) + "): '" + c.executable + "'");
  }
}

}  // namespace
}  // namespace mirval
