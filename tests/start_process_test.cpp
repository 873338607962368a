// Starting a process on Linux: the child gets the standard streams alone,
// a start that fails says why, and however many are started, one thread of
// the program reaps them all; reveals, too, run on one thread however many
// are asked for.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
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
  EXPECT_EQ(std::count(fds.begin(), fds.end(), open_fd), 0) << "fd " << open_fd << " in\n"
                                                            << read_file(out);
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

namespace fs = std::filesystem;

// The threads of this process, and the children of all of them (ended ones
// not yet reaped included), as the kernel lists them.
int thread_count() {
  int count = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}
int child_count() {
  int count = 0;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "children");
    for (std::string pid; in >> pid;) ++count;
  }
  return count;
}

// Waits in bounded steps until `done`; false when it never came.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(StartProcess, ManyStartsAddOneThreadAndLeaveNoChildBehind) {
  // The first start may make the reaper; no start makes another thread.
  ASSERT_TRUE(default_platform().start_process("/bin/true", {}).ok);
  ASSERT_TRUE(eventually([] { return child_count() == 0; }));
  const int threads = thread_count();
  for (int i = 0; i < 40; ++i) {
    Status started =
        default_platform().start_process("/bin/sh", {"-c", "exit " + std::to_string(i % 3)});
    ASSERT_TRUE(started.ok) << started.message;
  }
  EXPECT_EQ(thread_count(), threads);
  EXPECT_TRUE(eventually([] { return child_count() == 0; })) << child_count() << " children left";
  EXPECT_EQ(thread_count(), threads);
}

// Sets a variable for one test and puts it back after it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(StartProcess, RevealsRunOnOneThreadAndTheLatestIsShownLast) {
  // No session bus, and an xdg-open of the test's own that notes its folder.
  TempDir dir;
  const std::string calls = dir.sub("calls");
  const std::string opener =
      dir.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + calls + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  ScopedVariable path("PATH", dir.sub("bin") + ":/usr/bin:/bin");
  ScopedVariable bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  ScopedVariable runtime("XDG_RUNTIME_DIR", dir.mkdir("run"));

  default_platform().reveal_in_file_manager(dir.sub("first/a.jpg"));
  ASSERT_TRUE(eventually([&] { return fs::exists(calls); }));
  ASSERT_TRUE(eventually([] { return child_count() == 0; }));
  const int threads = thread_count();
  for (int i = 0; i < 30; ++i) {
    default_platform().reveal_in_file_manager(dir.sub("f" + std::to_string(i) + "/a.jpg"));
  }
  EXPECT_EQ(thread_count(), threads);
  // Reveals asked for while one runs wait in one place, the newest taking
  // it: the last is never dropped, and the ones between are mostly dropped.
  // (The file managers started are not waited for, so the order in which
  // they write is theirs.)
  auto lines = [&] {
    std::istringstream in(read_file(calls));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  EXPECT_TRUE(eventually([&] {
    const std::vector<std::string> seen = lines();
    return std::count(seen.begin(), seen.end(), dir.sub("f29")) == 1 && child_count() == 0;
  })) << read_file(calls);
  EXPECT_LT(lines().size(), 31u) << read_file(calls);
  EXPECT_EQ(thread_count(), threads);
}

}  // namespace
}  // namespace mirval
