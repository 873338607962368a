// Deleting where this host has no trash for the file: a tmpfs (GIO trashes
// nothing on file systems it counts as the system's own), and a volume of
// its own whose top the user may not write, so that no .Trash-UID can be
// made there (a stick formatted by someone else). Each is mounted in a
// private mount namespace of a child process, since only there may the
// tests, run as root, mount anything; the second drops to another user,
// whom the volume's permissions then stop, as they stop a user at a stick.

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/mirval_engine.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::TempDir;

// Exit codes of the child.
constexpr int kPassed = 0, kNotPermitted = 77;

// Runs `body` in a child with a private mount namespace and a fresh
// `type` file system mounted on `folder`; gives the child's exit code.
int in_mounted_child(const std::string& folder, const char* type,
                     const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(kNotPermitted);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kNotPermitted);
    if (::mount(type, folder.c_str(), type, 0, nullptr) != 0) ::_exit(kNotPermitted);
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Deletes `file` twice through the engine on the host's own platform: the
// plain delete must answer "no-trash" and leave the file, the permanent one
// remove it. The exit code names the first check that failed.
int delete_without_trash(const std::string& program, const std::string& file) {
  MirvalEngine engine(Services{}, program);
  const Json first = engine.delete_image(file);
  if (first != Json{{"status", "error"},
                    {"message", "Bu konumda çöp kutusu yok; dosya silinmedi."},
                    {"reason", "no-trash"}}) {
    return 10;
  }
  if (!fs::exists(file)) return 11;
  if (engine.delete_image(file, true) != Json{{"status", "ok"}, {"message", "Dosya silindi."}})
    return 12;
  if (fs::exists(file)) return 13;
  return kPassed;
}

void expect_passed(int code) {
  if (code == kNotPermitted) GTEST_SKIP() << "a private mount namespace is not permitted here";
  EXPECT_EQ(code, kPassed)
      << "10: not the no-trash reply; 11: the file went; 12: no removal; 13: it stayed";
}

TEST(TrashMount, OnATmpfsNothingIsDeletedUntilTheDeleteSaysPermanent) {
  TempDir program, mount;
  const std::string file = mount.sub("photo.jpg");
  expect_passed(in_mounted_child(mount.str(), "tmpfs", [&] {
    if (!write(file, "photo")) return 2;
    return delete_without_trash(program.str(), file);
  }));
  EXPECT_FALSE(fs::exists(file)) << "the mount is gone with the child";
}

TEST(TrashMount, OnAVolumeWithoutATrashOfTheUsersNothingIsDeletedUntilTheDeleteSaysPermanent) {
  TempDir program, mount, home;
  fs::permissions(home.path(), fs::perms::all);
  fs::permissions(program.path(), fs::perms::all);
  expect_passed(in_mounted_child(mount.str(), "ramfs", [&] {
    // The top of the volume is root's, a folder below it anyone's.
    const std::string album = mount.sub("album");
    if (::chmod(mount.str().c_str(), 0755) != 0 || ::mkdir(album.c_str(), 0700) != 0 ||
        ::chmod(album.c_str(), 0777) != 0) {
      return 2;
    }
    const std::string file = album + "/photo.jpg";
    if (!write(file, "photo") || ::chmod(file.c_str(), 0666) != 0) return 2;
    // Another user: root would make .Trash-0 wherever it liked.
    ::setenv("HOME", home.str().c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return kNotPermitted;
    return delete_without_trash(program.str(), file);
  }));
}

}  // namespace
}  // namespace mirval
