// Starting a process on Linux: the child gets the standard streams alone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
}  // namespace mirval
