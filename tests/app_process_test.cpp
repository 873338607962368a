// The built program run as a user runs it: copied into a fresh program
// folder, started on its fixed port without a display, asked over HTTP, and
// ended with Ctrl+C.
//
// Without a display the app-window browser (where one is installed) exits
// at once and the program stays in its keep-alive loop, or, with no browser,
// it says where it serves and keeps serving; either way it must answer and
// end with success on SIGINT. The program and everything it starts run in a
// process group of their own, which is killed and reaped at the end.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include "platform/utf8_text.h"
#include "service/http_server.h"
#include "support/bombs.h"
#include "support/clock_control.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::RawReply;
using testing::TempDir;

// Tests that bind the fixed port take this lock first, so that test
// processes started side by side (ctest -j, other build folders) take turns
// instead of answering one another's requests.
class PortLock {
 public:
  PortLock() {
    fd_ = ::open((fs::temp_directory_path() / "mirval-port-53830.lock").c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~PortLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

// True when 127.0.0.1:PORT can be bound the way the service binds it.
bool port_is_free() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  int one = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(PORT);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s, 1) == 0;
  ::close(s);
  return ok;
}

// One GET to the running program, read until it closes the connection.
// nullopt when nothing accepts the connection.
std::optional<RawReply> get(const std::string& target) {
  return testing::send_to_port(PORT, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                         std::to_string(PORT) + "\r\nConnection: close\r\n\r\n");
}

// The program started from a program folder, in a process group of its own,
// with exactly the given environment. Its output goes to a log file that
// failures show.
class RunningProgram {
 public:
  RunningProgram(const fs::path& program_dir, const fs::path& cwd, const fs::path& log,
                 const std::vector<std::string>& args, const std::vector<std::string>& env)
      : log_(log) {
    // Whatever the program starts is orphaned when it ends; as a subreaper
    // this process inherits those orphans and can reap them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::string exe = (program_dir / "mirval").string();
    std::vector<std::string> argv_text{exe};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_text) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    // The test binary may run with SIGINT ignored or blocked; the program
    // must see Ctrl+C as a user's shell would deliver it.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    int err = ::posix_spawn(&pid_, exe.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
      pid_ = -1;
      spawn_failure_ = "posix_spawn '" + exe + "': " + std::strerror(err) + " (errno " +
                       std::to_string(err) + ")";
    }
  }

  ~RunningProgram() { end_group(); }

  bool started() const { return pid_ > 0; }
  // Why the program did not start: posix_spawn's error, its number kept.
  const std::string& spawn_failure() const { return spawn_failure_; }
  // The program's peak resident memory, in KiB; -1 when it cannot be read.
  long peak_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
  }
  std::string log() const { return testing::read_file(utf8_text(log_)); }

  // True once the program has exited; its status is kept, not reaped.
  bool exited() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // Waits, in bounded steps, until GET / is answered. False when the
  // program ended first or never answered.
  bool wait_until_serving() const {
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (exited()) return false;
      if (get("/")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // True once the program catches SIGINT, as it does from its keep-alive
  // loop on; before that a Ctrl+C ends it by the signal's default action.
  bool catches_interrupt() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("SigCgt:", 0) == 0) {
        unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return (mask >> (SIGINT - 1)) & 1;
      }
    }
    return false;
  }

  // Waits, in bounded steps, for the program to end by itself. The exit
  // status, or nullopt when it did not end or ended by a signal.
  std::optional<int> wait_for_exit() {
    for (int attempt = 0; attempt < 500 && !exited(); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited()) return std::nullopt;
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    if (info.si_code != CLD_EXITED) return std::nullopt;
    return info.si_status;
  }

  // Waits, in bounded steps, until the program is in its keep-alive loop,
  // then sends SIGINT and waits for it to end. The exit status, or nullopt
  // when it did not end or ended by a signal.
  std::optional<int> interrupt() {
    for (int attempt = 0; attempt < 500 && !catches_interrupt() && !exited(); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid_, SIGINT);
    for (int attempt = 0; attempt < 500 && !exited(); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!exited()) return std::nullopt;
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    if (info.si_code != CLD_EXITED) return std::nullopt;
    return info.si_status;
  }

 private:
  // Kills the program and everything left in its group while the group's id
  // is still held by the unreaped program, then reaps them all.
  void end_group() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    while (::waitpid(-pid_, &status, 0) > 0 || errno == EINTR) {
    }
    pid_ = -1;
  }

  fs::path log_;
  pid_t pid_ = -1;
  std::string spawn_failure_;
};

class AppProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!port_is_free()) {
      GTEST_SKIP() << "127.0.0.1:" << PORT << " is taken by another program";
    }
    const fs::path built = MIRVAL_APP_DIR;
    ASSERT_TRUE(fs::exists(built / "mirval")) << "build the program first: " << built;
    program_dir = root.path() / "program";
    fs::create_directories(program_dir);
    fs::copy_file(built / "mirval", program_dir / "mirval");
    // The copied page carries a mark of its own, so an answer from any
    // other program on the port cannot pass for this one's.
    std::random_device rd;
    index_html = testing::read_file(utf8_text(built / "index.html")) + "\n<!-- run " +
                 std::to_string(rd()) + " -->\n";
    std::ofstream(program_dir / "index.html", std::ios::binary) << index_html;
    home = root.path() / "home";
    fs::create_directories(home / "Pictures");
    fs::create_directories(root.path() / "temp");
  }

  // Only what a plain session has; no display, so no window can open.
  std::vector<std::string> environment() const {
    return {"PATH=/usr/bin:/bin", "HOME=" + home.string(),
            "TEMP=" + (root.path() / "temp").string(), "LANG=C.UTF-8"};
  }

  std::unique_ptr<RunningProgram> start(const std::vector<std::string>& args = {}) {
    return std::make_unique<RunningProgram>(program_dir, root.path(), root.path() / "program.log",
                                            args, environment());
  }

  PortLock lock;
  TempDir root;
  fs::path program_dir, home;
  std::string index_html;
};

TEST_F(AppProcess, ServesThePageAndTheFirstFolderAndEndsWithSuccessOnInterrupt) {
  auto program = start();
  ASSERT_TRUE(program->started()) << program->spawn_failure();
  ASSERT_TRUE(program->wait_until_serving()) << program->log();

  std::optional<RawReply> page = get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->headers["content-type"], "text/html; charset=UTF-8");
  EXPECT_EQ(page->body, index_html);

  std::optional<RawReply> first = get("/api/initial-folder");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->headers["content-type"], "application/json");
  nlohmann::json reply = nlohmann::json::parse(first->body);
  ASSERT_TRUE(reply.is_object()) << first->body;
  EXPECT_EQ(reply.value("folder", ""), (home / "Pictures").string()) << first->body;

  EXPECT_EQ(program->interrupt(), std::optional<int>(0)) << program->log();
}

// How the first folder reaches the real program: the settings file in the
// program folder, and the command-line argument, taken from the folder the
// program was started in.
TEST_F(AppProcess, FirstFolderComesFromTheSettingsFileAndTheArgument) {
  const fs::path photos = root.path() / "Fotoğraflar";
  fs::create_directories(photos / "Tatil");
  std::ofstream(photos / "Tatil" / "deniz.jpg") << "x";
  const std::string settings =
      "{\r\n  \"last_folder\": \"" + photos.string() + "\",\r\n  \"sort_by\": \"name\"\r\n}";
  const std::string gone = "{\"last_folder\": \"" + (root.path() / "gone").string() + "\"}";
  struct Case {
    const char* what;
    std::string settings;
    std::vector<std::string> args;
    std::string folder;
  } cases[] = {
      {"the settings file's last folder", settings, {}, photos.string()},
      {"a folder argument over the settings",
       settings,
       {(photos / "Tatil").string()},
       (photos / "Tatil").string()},
      {"a relative file argument: its folder in the argument's own form",
       settings,
       {"Fotoğraflar/Tatil/deniz.jpg"},
       "Fotoğraflar/Tatil"},
      {"a last folder that is gone: the Pictures folder", gone, {}, (home / "Pictures").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(program_dir / "config.json", std::ios::binary | std::ios::trunc) << c.settings;

    auto program = start(c.args);
    ASSERT_TRUE(program->started()) << program->spawn_failure();
    ASSERT_TRUE(program->wait_until_serving()) << program->log();
    std::optional<RawReply> first = get("/api/initial-folder");
    ASSERT_TRUE(first);
    EXPECT_EQ(nlohmann::json::parse(first->body).value("folder", ""), c.folder) << first->body;
    // The settings file lies in the program folder and is served as stored.
    std::optional<RawReply> file = get("/config.json");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, c.settings);
    EXPECT_EQ(program->interrupt(), std::optional<int>(0)) << program->log();
  }
}

// Opening pictures from the file manager: the first launch names its file,
// and a second launch finds the port taken, hands its own file over and
// ends at once, and the running program names that file from then on.
TEST_F(AppProcess, ASecondLaunchHandsItsFileToTheRunningProgramAndEnds) {
  fs::create_directories(root.path() / "a");
  fs::create_directories(root.path() / "b");
  std::ofstream(root.path() / "a" / "deniz.jpg") << "x";
  std::ofstream(root.path() / "b" / "kedi.png") << "x";
  auto first_file = [] {
    std::optional<RawReply> reply = get("/api/initial-folder");
    return reply ? nlohmann::json::parse(reply->body).value("file", "")
                 : std::string("(no answer)");
  };

  auto program = start({"a/deniz.jpg"});
  ASSERT_TRUE(program->started()) << program->spawn_failure();
  ASSERT_TRUE(program->wait_until_serving()) << program->log();
  EXPECT_EQ(first_file(), (root.path() / "a" / "deniz.jpg").string());

  auto second = start({"b/kedi.png"});  // relative to the second launch's folder
  ASSERT_TRUE(second->started()) << second->spawn_failure();
  EXPECT_EQ(second->wait_for_exit(), std::optional<int>(0)) << second->log();
  EXPECT_EQ(first_file(), (root.path() / "b" / "kedi.png").string());
  EXPECT_FALSE(program->exited());
  EXPECT_EQ(program->interrupt(), std::optional<int>(0)) << program->log();
}

// What an earlier run's writes left half done, in the settings folder (the
// program folder here) and the thumbnail cache, goes when the program
// starts; a later launch that hands over to it sweeps nothing of its own.
TEST_F(AppProcess, LeftoversOfAnEarlierRunGoAtStartAndAHandOverSweepsNone) {
  const fs::path cache = home / ".cache" / "thumbnails" / "normal";
  fs::create_directories(cache);
  auto leftover = [](const fs::path& path, std::int64_t seconds) {
    std::ofstream(path, std::ios::binary) << "half";
    testing::set_modified_time(utf8_text(path), seconds);
    return path;
  };
  const fs::path settings_left = leftover(program_dir / ".config.mirval-tmp-Ab12Cd.json", 1000);
  const fs::path cache_left = leftover(cache / ".0123.mirval-tmp-Ab12Cd.png", 1000);
  const fs::path not_ours = leftover(program_dir / ".config.mirval-tmp-Ab12.json", 1000);
  const fs::path newer = leftover(program_dir / ".config.mirval-tmp-Zz99Yy.json", 4000000000);

  auto program = start();
  ASSERT_TRUE(program->started());
  ASSERT_TRUE(program->wait_until_serving()) << program->log();
  EXPECT_FALSE(fs::exists(settings_left));
  EXPECT_FALSE(fs::exists(cache_left));
  EXPECT_TRUE(fs::exists(not_ours));
  EXPECT_TRUE(fs::exists(newer));

  const fs::path while_running = leftover(program_dir / ".config.mirval-tmp-Cd34Ef.json", 1000);
  auto second = start();
  ASSERT_TRUE(second->started());
  EXPECT_EQ(second->wait_for_exit(), std::optional<int>(0)) << second->log();
  EXPECT_TRUE(fs::exists(while_running)) << "the running program's folder is its own to sweep";
  EXPECT_EQ(program->interrupt(), std::optional<int>(0)) << program->log();
}

// Picture bombs in the saved last folder: listed again at every start, so
// the pool that makes thumbnails ahead reaches them without a click. The
// program goes on serving, stays small, answers each bomb with the card,
// and a start after that answers them at once from their failure marks.
TEST_F(AppProcess, AStartOnAFolderOfPictureBombsServesOnAndStaysSmall) {
  const fs::path photos = root.path() / "Bombalar";
  fs::create_directories(photos);
  const std::pair<const char*, std::string> bombs[] = {
      {"gif.gif", testing::gif_declaring(65535, 65535)},
      {"interlaced.png", testing::png_declaring(65535, 65535, true)},
      {"progressive.jpg", testing::jpeg_declaring(65500, 65500, true)},
      {"strip.tif", testing::tiff_declaring(65535, 65535)},
  };
  for (const auto& [name, bytes] : bombs) std::ofstream(photos / name, std::ios::binary) << bytes;
  std::ofstream(photos / "small.png", std::ios::binary) << testing::png_declaring(300, 200);
  std::ofstream(program_dir / "config.json", std::ios::binary)
      << "{\n  \"last_folder\": \"" << photos.string() << "\",\n  \"sort_by\": \"name\"\n}";

  auto thumbnail = [](const fs::path& file) {
    return get("/thumbnail?path=" + testing::url_encode(file.string()) + "&size=256");
  };
  // The answer for this version of the file, once the pool has made it:
  // the late card carries no tag.
  auto settled = [&](const fs::path& file) -> std::optional<RawReply> {
    for (int attempt = 0; attempt < 600; ++attempt) {
      std::optional<RawReply> reply = thumbnail(file);
      if (reply && reply->headers.count("etag")) return reply;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "the first start" : "the start after");
    auto program = start();
    ASSERT_TRUE(program->started());
    ASSERT_TRUE(program->wait_until_serving()) << program->log();
    // What the page does first: list the last folder.
    std::optional<RawReply> first = get("/api/initial-folder");
    ASSERT_TRUE(first);
    ASSERT_EQ(nlohmann::json::parse(first->body).value("folder", ""), photos.string());
    std::optional<RawReply> listing =
        get("/api/load-folder?path=" + testing::url_encode(photos.string()) + "&sort=name");
    ASSERT_TRUE(listing);
    EXPECT_EQ(nlohmann::json::parse(listing->body).value("totalImages", 0), 5) << listing->body;
    for (const auto& [name, bytes] : bombs) {
      SCOPED_TRACE(name);
      if (round == 1) {
        // Straight from the mark the first start left: no worker decodes it again.
        std::optional<RawReply> at_once = thumbnail(photos / name);
        ASSERT_TRUE(at_once);
        EXPECT_TRUE(at_once->headers.count("etag"));
      }
      std::optional<RawReply> reply = settled(photos / name);
      ASSERT_TRUE(reply) << "no settled answer; the program "
                         << (program->exited() ? "ended" : "runs") << "\n"
                         << program->log();
      EXPECT_EQ(reply->headers["content-type"], "image/svg+xml");
    }
    std::optional<RawReply> small = settled(photos / "small.png");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->headers["content-type"], "image/png");
    EXPECT_TRUE(get("/api/system-tree"));
    EXPECT_FALSE(program->exited()) << program->log();
    // Far below any of the bombs (the smallest would be 4 GiB).
    EXPECT_LT(program->peak_kib(), 512 * 1024);
    EXPECT_EQ(program->interrupt(), std::optional<int>(0)) << program->log();
  }
}

}  // namespace
}  // namespace mirval
