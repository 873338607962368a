// The Linux implementation of the platform seam.

#include <dlfcn.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/browser_paths.h"
#include "platform/folder_walk.h"
#include "platform/mounts.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/posix/webview_module.h"

// Answers questions about the Linux system and the running process through /proc, the environment
// and POSIX calls, behind the one Platform object that default_platform hands out. The class
// declares no fields, so its methods share no state of their own. Folder walks, mounts, browser
// lists and the web-view are left to helpers. Failure takes several forms: an empty or default
// value, a PlatformError from the path lookups, or a PlatformResult from start_process.
extern char** environ;

namespace mirval {

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// readlink writes no terminating null, so the string is cut to the count it returns. A failed read
// gives an empty string.
std::string read_link(const std::string& path) {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

class PosixPlatform final : public Platform {
 public:
  PathStyle style() const override { return PathStyle::posix; }

  std::string program_directory() const override {
    // The kernel's link to the running binary, so the answer depends on neither argv[0] nor the
    // current directory.
    std::string exe = read_link("/proc/self/exe");
    return path_text::parent(PathStyle::posix, exe);
  }

  std::string current_directory() const override {
    std::string buf(PATH_MAX, '\0');
    if (::getcwd(buf.data(), buf.size()) == nullptr) return "/";
    // getcwd ends the path with a null; without this cut the string would keep its PATH_MAX
    // length, padded with nulls.
    buf.resize(std::strlen(buf.c_str()));
    return buf;
  }

  std::vector<std::string> command_line_arguments() const override {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    // Each argument ends in a null. "app\0-x\0\0" gives "app", "-x" and an empty argument: start
    // goes 0, 4, 7, then 8, which is the size, so the last null adds nothing more.
    while (start < all.size()) {
      std::size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      args.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    if (!args.empty()) args.erase(args.begin());
    return args;
  }

  std::optional<std::string> get_env(const std::string& name) const override {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  }

  bool exists(const std::string& path) const override {
    // c_str() would end at the embedded null, and stat would test a shorter path than the one
    // asked about.
    if (path.find('\0') != std::string::npos) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;  // follows links: a broken one names nothing
  }

  std::string resolve_links(const std::string& absolute_path) const override {
    if (absolute_path.find('\0') != std::string::npos) {
      throw PlatformError("embedded null character in path");
    }
    // Resolve the longest leading part that exists, then append the rest.
    std::string head = absolute_path;
    std::string tail;
    while (true) {
      char* resolved = ::realpath(head.c_str(), nullptr);
      if (resolved != nullptr) {
        std::string out(resolved);
        ::free(resolved);
        return tail.empty() ? out : path_text::join(PathStyle::posix, out, tail);
      }
      int err = errno;
      // Thrown at once: peeling names off a link loop would end in a path whose links are still
      // unresolved.
      if (err == ELOOP) {
        throw PlatformError(errno_text(err) + ": '" + absolute_path + "'");
      }
      if (head.empty() || path_text::is_root(PathStyle::posix, head) ||
          !path_text::is_absolute(PathStyle::posix, head)) {
        return absolute_path;  // nothing along it exists
      }
      auto [folder, name] = path_text::split_folder_and_name(PathStyle::posix, head);
      // With only /data existing, as a link to /mnt/d, "/data/new/x.png" moves "x.png" and then
      // "new/x.png" into tail, and the result is "/mnt/d/new/x.png".
      tail = tail.empty() ? name : path_text::join(PathStyle::posix, name, tail);
      head = folder;
    }
  }

  FileMetadata file_metadata(const std::string& path) const override {
    FileMetadata out;
    if (path.find('\0') != std::string::npos) return out;  // a name no file can have
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      int err = errno;
      // These mean no such file, reported as default metadata. Other errors, such as a refused
      // folder, throw, so they are not mistaken for absence.
      if (err == ENOENT || err == ENOTDIR || err == ENAMETOOLONG) return out;
      throw PlatformError(errno_text(err) + ": '" + path + "'");
    }
    out.kind = S_ISDIR(st.st_mode)   ? FileKind::folder
               : S_ISREG(st.st_mode) ? FileKind::regular
                                     : FileKind::other;
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modified_seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    out.modified_nanoseconds = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    return out;
  }

  void list_folder(const std::string& folder, const FolderVisitor& visit) const override {
    walk_folder(folder, visit);
  }

  std::vector<std::string> fixed_picture_folders() const override { return {}; }

  std::vector<Drive> drives() const override { return reachable_mounts(read_mount_points(), *this); }

  std::vector<std::string> browser_candidates() const override { return linux_browser_candidates(); }

  std::string browser_profile_folder() const override {
    // TEMP wins over TMPDIR, and /tmp serves when neither is set. A variable set to nothing still
    // counts as set.
    std::optional<std::string> temp = get_env("TEMP");
    if (!temp) temp = get_env("TMPDIR");
    return profile_folder(PathStyle::posix, temp ? *temp : std::string("/tmp"));
  }

  std::vector<std::string> browser_extra_arguments() const override {
    // Chromium-based browsers refuse to start as root with their sandbox on.
    if (::geteuid() == 0) return {"--no-sandbox"};
    return {};
  }

  PlatformResult start_process(const std::string& executable,
                               const std::vector<std::string>& arguments) override {
    std::vector<std::string> argv_text;
    argv_text.push_back(executable);
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into argv_text, so it must be complete before this loop and outlive the
    // spawn call; a later push_back could move the strings.
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int err = ::posix_spawn(&pid, executable.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns its error number instead of setting errno.
    if (err != 0) return {false, errno_text(err) + ": '" + executable + "'"};
    // Not waited for, but reaped when it ends, so it leaves no zombie behind.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return {true, {}};
  }

  bool run_web_view(const std::string& title, const std::string& url, int width,
                    int height) override {
    return run_webview_module(path_text::join(PathStyle::posix, program_directory(),
                                              kWebviewModuleName),
                              title, url, width, height);
  }
};

}  // namespace

// The first call makes the object; threads calling at the same time wait until it is built and
// then share it.
Platform& default_platform() {
  // Never destroyed: the server thread may still use it while the process ends.
  static Platform* instance = new PosixPlatform();
  return *instance;
}

}  // namespace mirval
