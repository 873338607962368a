// The settings place on the Linux host itself: the per-user folder by the
// XDG rules, and a program folder that the kernel refuses to write (a
// read-only bind mount in a private mount namespace, since root, whom the
// tests run as, passes every permission bit).

#include <gtest/gtest.h>

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "engine/mirval_engine.h"
#include "engine/settings_place.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::read_file;
using testing::TempDir;

// Sets or unsets variables for one test and puts them back after it.
class EnvironmentGuard {
 public:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~EnvironmentGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PosixSettingsPlace, UserFolderFollowsTheXdgRules) {
  struct Case {
    std::optional<std::string> xdg, home, expected;
  } cases[] = {
      {"/cfg", "/home/ayse", "/cfg/mirval"},
      {"/cfg/", "/home/ayse", "/cfg/mirval"},
      {"relative/cfg", "/home/ayse", "/home/ayse/.config/mirval"},  // ignored: not absolute
      {"", "/home/ayse", "/home/ayse/.config/mirval"},
      {std::nullopt, "/home/ayse", "/home/ayse/.config/mirval"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"/cfg", std::nullopt, "/cfg/mirval"},
  };
  for (const Case& c : cases) {
    EnvironmentGuard env;
    env.set("XDG_CONFIG_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(default_platform().user_config_folder(), c.expected)
        << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

TEST(PosixSettingsPlace, FoldersAreMadeWholeAndPrivate) {
  TempDir dir;
  std::string deep = dir.sub("a/b/c");
  EXPECT_TRUE(default_platform().create_folders(deep).ok);
  EXPECT_TRUE(std::filesystem::is_directory(testing::fs_path(deep)));
  EXPECT_EQ(std::filesystem::status(testing::fs_path(deep)).permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(default_platform().create_folders(deep).ok) << "already there";
  dir.write("file", "x");
  Status under_file = default_platform().create_folders(dir.sub("file/sub"));
  EXPECT_FALSE(under_file.ok);
  EXPECT_NE(under_file.message.find("file"), std::string::npos) << under_file.message;
}

// Exit codes of the probe process.
constexpr int kPassed = 0, kNotPermitted = 77;

TEST(PosixSettingsPlace, AReadOnlyMountedProgramFolderSendsThemToTheUsersFolder) {
  TempDir program, home;
  EXPECT_TRUE(default_platform().folder_is_writable(program.str()))
      << "as it stands, before the mount";

  // The mount and the engine live in a child process of their own, so the
  // namespace and the environment go with it.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0) ::_exit(kNotPermitted);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(kNotPermitted);
    const std::string dir = program.str();
    if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::_exit(kNotPermitted);
    }
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", home.str().c_str(), 1);
    if (default_platform().folder_is_writable(dir)) ::_exit(10);
    MirvalEngine engine(Services{}, dir);
    if (engine.config_file() != home.sub(".config/mirval/config.json")) ::_exit(11);
    engine.settings().set("last_folder", "/Resimler/Tatil");
    engine._save_config();
    ::_exit(kPassed);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kNotPermitted) {
    GTEST_SKIP() << "a private mount namespace with a read-only bind mount is not permitted here";
  }
  ASSERT_EQ(WEXITSTATUS(status), kPassed)
      << "10: the folder was writable; 11: another settings place";
  EXPECT_NE(read_file(home.sub(".config/mirval/config.json")).find("/Resimler/Tatil"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(program.path()));
}

}  // namespace
}  // namespace mirval
