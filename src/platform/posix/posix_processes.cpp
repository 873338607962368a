// The program, its arguments and environment, and starting processes.

#include <limits.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/path_text.h"
#include "platform/posix/posix_platform.h"

extern char** environ;

namespace mirval {

namespace {

std::string read_link(const std::string& path) {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// A start that failed: the call, the error's text and number, the program.
Status spawn_failure(const char* call, int err, const std::string& executable) {
  return {false,
          std::string(call) + ": " + system_error_text(err) + " (errno " + std::to_string(err) +
              "): '" + executable + "'",
          executable, err};
}

// The one thread that reaps the children handed to it. It sleeps in poll()
// on a descriptor per child (a pidfd, readable once the child has ended)
// and on an eventfd that wakes it for a new child. Where the kernel gives
// no pidfd (or no eventfd), it looks at the children once a second instead.
class ChildReaper {
 public:
  static ChildReaper& instance() {
    // Never destroyed: the thread may be in poll() when the process ends.
    static ChildReaper* reaper = new ChildReaper();
    return *reaper;
  }

  void add(pid_t pid) {
    // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    std::lock_guard<std::mutex> lock(mutex_);
    children_.push_back({pid, pidfd});
    if (!started_) {
      try {
        std::thread([this] { run(); }).detach();
        started_ = true;
      } catch (const std::system_error&) {
        // No thread: the child is reaped at the next add that gets one.
      }
    }
    if (wake_ >= 0) {
      const std::uint64_t one = 1;
      (void)!::write(wake_, &one, sizeof one);
    }
  }

 private:
  struct Child {
    pid_t pid;
    int pidfd;  // -1 where the kernel has none
  };

  ChildReaper() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void run() {
    for (;;) {
      std::vector<pollfd> watched;
      if (wake_ >= 0) watched.push_back({wake_, POLLIN, 0});
      bool look_each_second = wake_ < 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Child& child : children_) {
          if (child.pidfd >= 0) watched.push_back({child.pidfd, POLLIN, 0});
          else look_each_second = true;
        }
      }
      if (::poll(watched.data(), watched.size(), look_each_second ? 1000 : -1) < 0 &&
          errno != EINTR) {
        return;
      }
      if (wake_ >= 0) {
        std::uint64_t count = 0;
        (void)!::read(wake_, &count, sizeof count);
      }
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = children_.begin(); it != children_.end();) {
        pid_t ended = ::waitpid(it->pid, nullptr, WNOHANG);
        if (ended == it->pid || (ended < 0 && errno == ECHILD)) {
          if (it->pidfd >= 0) ::close(it->pidfd);
          it = children_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }

  std::mutex mutex_;
  std::vector<Child> children_;
  const int wake_;
  bool started_ = false;
};

}  // namespace

void reap_when_done(int pid) { ChildReaper::instance().add(static_cast<pid_t>(pid)); }

std::string system_error_text(int code) {
  // The GNU strerror_r: the text may be the buffer or a static string, and
  // neither is shared with another thread's call.
  char buffer[256];
  return ::strerror_r(code, buffer, sizeof buffer);
}

std::string PosixPlatform::program_directory() const {
  std::string exe = read_link("/proc/self/exe");
  return path_text::parent(PathStyle::posix, exe);
}

std::string PosixPlatform::current_directory() const {
  std::string buf(PATH_MAX, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return "/";
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::vector<std::string> PosixPlatform::command_line_arguments() const {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

std::optional<std::string> PosixPlatform::get_env(const std::string& name) const {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

Status PosixPlatform::start_process(const std::string& executable,
                                    const std::vector<std::string>& arguments) {
  std::vector<std::string> argv_text;
  argv_text.push_back(executable);
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The child gets the standard streams alone: the service's sockets are
  // not close-on-exec, and a browser left running with the listening socket
  // would hold the port after the program ends.
  posix_spawn_file_actions_t actions;
  if (int err = ::posix_spawn_file_actions_init(&actions); err != 0) {
    return spawn_failure("posix_spawn_file_actions_init", err, executable);
  }
  if (int err = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3); err != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return spawn_failure("posix_spawn_file_actions_addclosefrom_np", err, executable);
  }
  pid_t pid = 0;
  int err = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return spawn_failure("posix_spawn", err, executable);
  // Not waited for, but reaped when it ends, so it leaves no zombie behind.
  reap_when_done(pid);
  return {true, {}};
}

}  // namespace mirval
