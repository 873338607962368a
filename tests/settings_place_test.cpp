// Where the settings file lives: the per-user file once it exists, else
// beside the program where a file can be made there, else the per-user
// file, its folder made at the first write.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/mirval_engine.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::FakePlatform;
using testing::read_file;
using testing::TempDir;

class SettingsPlace : public ::testing::Test {
 protected:
  SettingsPlace() {
    platform.program_dir = program.str();
    platform.cwd = program.str();
    platform.user_config_dir = user_folder;
  }
  MirvalEngine engine() { return MirvalEngine({.platform = platform}, program.str()); }
  // Writes a listing's worth of settings, as a successful listing does.
  static void save(MirvalEngine& e, const std::string& folder) {
    e.settings().set("last_folder", folder);
    e._save_config();
  }

  TempDir program, home;
  FakePlatform platform;
  // Two levels missing, as ~/.config/mirval may be on a fresh account.
  const std::string user_folder = home.sub(".config/mirval");
  const std::string per_user = home.sub(".config/mirval/config.json");
  const std::string beside_program = program.sub("config.json");
};

TEST_F(SettingsPlace, AWritableProgramFolderKeepsThemBesideTheProgram) {
  MirvalEngine e = engine();
  EXPECT_EQ(e.config_file(), beside_program);
  save(e, "/photos");
  EXPECT_NE(read_file(beside_program).find("\"/photos\""), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(testing::fs_path(home.sub(".config"))));
  // The probe file made to test the folder is gone again.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(program.path()), {}), 1);
}

TEST_F(SettingsPlace, AReadOnlyProgramFolderSendsThemToTheUsersFolder) {
  platform.read_only_folders = {program.str()};
  MirvalEngine e = engine();
  EXPECT_EQ(e.config_file(), per_user);
  EXPECT_FALSE(std::filesystem::exists(testing::fs_path(user_folder)))
      << "made at the first write only";
  save(e, "/photos");
  EXPECT_NE(read_file(per_user).find("\"/photos\""), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(program.path()));
  // The next start reads it back from there, and the folder is made once.
  EXPECT_EQ(engine().config().at("last_folder"), "/photos");
}

TEST_F(SettingsPlace, AnExistingPerUserFileWinsOverTheProgramFolder) {
  program.write("config.json", R"({"last_folder": "/old-portable"})");
  home.write(".config/mirval/config.json", R"({"last_folder": "/installed"})");
  MirvalEngine e = engine();
  EXPECT_EQ(e.config_file(), per_user);
  EXPECT_EQ(e.config().at("last_folder"), "/installed");
  save(e, "/new");
  EXPECT_EQ(read_file(beside_program), R"({"last_folder": "/old-portable"})");
}

TEST_F(SettingsPlace, WithoutAUserFolderTheProgramFolderStands) {
  platform.user_config_dir.reset();
  platform.read_only_folders = {program.str()};
  EXPECT_EQ(engine().config_file(), beside_program);
}

TEST_F(SettingsPlace, AUserFolderThatCannotBeMadeDropsTheWriteSilently) {
  platform.read_only_folders = {program.str()};
  home.write(".config", "a file where the folder would go");
  MirvalEngine e = engine();
  EXPECT_NO_THROW(save(e, "/photos"));
  EXPECT_EQ(e.config().at("last_folder"), "/photos");
  EXPECT_EQ(read_file(home.sub(".config")), "a file where the folder would go");
}

}  // namespace
}  // namespace mirval
