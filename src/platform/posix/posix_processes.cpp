// The program, its arguments and environment, and starting processes.

#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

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

}  // namespace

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
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return {true, {}};
}

}  // namespace mirval
