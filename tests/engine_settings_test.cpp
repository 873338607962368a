// The settings file and the choice of the first folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/formatting.h"
#include "engine/mirval_engine.h"
#include "json/json_text.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakePlatform;
using testing::read_file;
using testing::TempDir;

// The program folder, where config.json lives, is kept apart from the working folder, so tests can
// count what a save leaves beside the settings.
class Settings : public ::testing::Test {
 protected:
  Settings() {
    platform.program_dir = program.str();
    platform.cwd = work.str();
  }
  // Each call builds a new engine that reads config.json afresh. A test that changes settings and
  // then saves them must hold on to one engine.
  MirvalEngine engine() { return MirvalEngine({.platform = platform}, program.str()); }

  TempDir program, work;
  FakePlatform platform;
};

TEST_F(Settings, EveryUnreadableFileGivesTheDefaultRecord) {
  // Compared as text, so the order of the default keys is checked along with their values.
  const std::string defaults =
      R"({"last_folder": "", "last_file": "", "sort_by": "date", "thumb_size": 180})";
  EXPECT_EQ(reply_json_text(engine().config()), defaults) << "no file";
  // Besides broken text, the list has valid JSON that is not an object: an array and a string are
  // no settings record either.
  const std::string bad[] = {
      "\xEF\xBB\xBF{\"last_folder\": \"/x\"}",  // a byte-order mark
      "[1, 2]",
      "\"text\"",
      "{\"last_folder\": ",
      "{\"a\": \"\xFF\"}",  // not UTF-8
      "",
  };
  for (const std::string& content : bad) {
    program.write("config.json", content);
    EXPECT_EQ(reply_json_text(engine().config()), defaults) << content;
  }
  // The file has to go first, since a folder cannot be made under a name already in use.
  std::filesystem::remove(program.path() / "config.json");
  program.mkdir("config.json");  // a folder of that name
  EXPECT_EQ(reply_json_text(engine().config()), defaults);
}

TEST_F(Settings, KeysKeepTheirOrderAndUnknownOnesSurvive) {
  program.write("config.json",
                R"({"zoom": 2, "sort_by": "name", "custom": {"a": [1]}, "last_folder": "/x"})");
  MirvalEngine e = engine();
  // The defaults are not merged into a readable file: last_file and thumb_size stay absent here.
  EXPECT_EQ(reply_json_text(e.config()),
            R"({"zoom": 2, "sort_by": "name", "custom": {"a": [1]}, "last_folder": "/x"})");
  // Setting an existing key changes its value in place, so the order of the file survives the
  // save.
  e.settings().set("last_folder", "/y");
  e._save_config();
  // The saved form has two-space indents, CRLF line ends on every platform and no line end after
  // the last brace.
  EXPECT_EQ(read_file(e.config_file()),
            "{\r\n  \"zoom\": 2,\r\n  \"sort_by\": \"name\",\r\n  \"custom\": {\r\n    \"a\": [\r\n"
            "      1\r\n    ]\r\n  },\r\n  \"last_folder\": \"/y\"\r\n}");
}

TEST_F(Settings, SavedFileIsReadBackAndLeavesNoTemporaryFile) {
  MirvalEngine e = engine();
  e.settings().set("last_folder", "/home/çiğdem/Resimler");
  e._save_config();
  // Letters outside ASCII are written as plain UTF-8, unlike in the HTTP replies, where they are
  // escaped.
  EXPECT_EQ(read_file(e.config_file()),
            "{\r\n  \"last_folder\": \"/home/çiğdem/Resimler\",\r\n  \"last_file\": \"\",\r\n"
            "  \"sort_by\": \"date\",\r\n  \"thumb_size\": 180\r\n}");
  EXPECT_EQ(engine().config(), e.config());
  // The one entry expected is config.json itself; a leftover temporary file would make it two.
  int files = 0;
  for (auto& entry : std::filesystem::directory_iterator(program.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST_F(Settings, AFailedWriteKeepsThePreviousFileWhole) {
  program.write("config.json", R"({"last_folder": "/kept"})");
  MirvalEngine e = engine();
  e.settings().set("last_folder", "/new");
  // The file system refuses the new file (a full disk, say).
  platform.failing_replacements[e.config_file()] = "No space left on device";
  // The failure does not reach the caller. The old file stays byte for byte, while the engine goes
  // on with the new value in memory.
  e._save_config();
  EXPECT_EQ(read_file(e.config_file()), R"({"last_folder": "/kept"})");
  EXPECT_EQ(e.config().at("last_folder"), "/new");
}

TEST_F(Settings, ASettingsFileNestedDeeperThan64LevelsGivesTheDefaultRecord) {
  // The outer object is the first level and the arrays make up the rest: nested(3) gives "deep":
  // [[]]. The depth must be at least 1, or the repeat count would wrap round.
  auto nested = [](int depth) {
    return R"({"last_folder": "/x", "deep": )" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  program.write("config.json", nested(64));
  EXPECT_EQ(engine().config().at("last_folder"), "/x");
  // 65 is the first depth past the limit. At 100000 the file must still end in the defaults and
  // not in an exhausted stack.
  for (int depth : {65, 100000}) {
    program.write("config.json", nested(depth));
    EXPECT_EQ(engine().config(), default_config()) << depth;
  }
}

TEST_F(Settings, TheFileIsWrittenOnlyWhenItsTextChanges) {
  MirvalEngine e = engine();
  e.settings().set("last_folder", "/a");
  e._save_config();  // no file yet
  e._save_config();
  // Two saves of the same record made one replacement, so the second found nothing to write.
  EXPECT_EQ(platform.replaced.size(), 1u);
  e.settings().set("sort_by", "name");
  e._save_config();
  EXPECT_EQ(platform.replaced.size(), 2u);
  const std::string written = read_file(e.config_file());
  // Changed behind the engine's back, then the same record again: written.
  std::ofstream(testing::fs_path(e.config_file()), std::ios::binary)
      << written.substr(0, written.size() - 1) << " ";
  e._save_config();
  EXPECT_EQ(platform.replaced.size(), 3u);
  EXPECT_EQ(read_file(e.config_file()), written);
}

TEST_F(Settings, WritingIntoAMissingFolderIsDroppedSilently) {
  // The engine gets a program folder that was never made, so there is no place for its settings
  // file.
  MirvalEngine e({.platform = platform}, program.sub("gone"));
  e.settings().set("last_folder", "/x");
  EXPECT_NO_THROW(e._save_config());
  // Dropped means nothing on disk: the folder is not made, and no
  // temporary file is left behind anywhere near it.
  EXPECT_FALSE(std::filesystem::exists(program.path() / "gone"));
  EXPECT_TRUE(std::filesystem::is_empty(program.path()));
  EXPECT_EQ(e.config().at("last_folder"), "/x");
}

// Below 1024 the count is shown whole, below 1048576 in KB with one decimal, and from there in MB
// with two, however large. The unit is chosen before rounding: 1048575 is still under a megabyte,
// and its 1023.999 KB is shown as "1024.0 KB".
TEST_F(Settings, FormatSize) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.00 MB"},
      {5347737, "5.10 MB"},
      {10737418240ull, "10240.00 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(_format_size(c.bytes), c.text) << c.bytes;
}

class InitialFolder : public Settings {
 protected:
  // Started with `arg`, the page finds the file among the first folder's
  // listing by the path the service names.
  void expect_found_in_first_listing(const std::string& arg) {
    // The folder may hold just one picture, since the first entry is taken as the file looked for.
    platform.args = {arg};
    MirvalEngine e = engine();
    Json listing = e.load_folder_images(e.get_initial_folder());
    // A fatal failure here leaves only this helper; the calling test carries on.
    ASSERT_EQ(listing["images"].size(), 1u) << listing.dump();
    EXPECT_EQ(listing["images"][0]["path"], e.get_initial_file()) << arg;
  }
};

// A file argument gives its parent folder in the form it was typed, only tidied: "./photos//a.jpg"
// gives "photos", and a bare name gives ".". A folder argument comes back as a full path with ".."
// and the trailing slash resolved.
TEST_F(InitialFolder, AnExistingArgumentComesFirst) {
  work.write("photos/a.jpg", "x");
  work.mkdir("photos/sub");
  struct Case {
    std::string arg, expected;
  } cases[] = {
      {"photos/a.jpg", "photos"},
      {"./photos//a.jpg", "photos"},
      {"a.jpg", "."},  // checked below with cwd = photos
      {"photos/sub", work.sub("photos/sub")},
      {"photos/sub/../sub/", work.sub("photos/sub")},
      {work.sub("photos/a.jpg"), work.sub("photos")},
  };
  for (const auto& c : cases) {
    // Relative arguments are looked up from the platform's current folder, so the bare name needs
    // photos as that folder.
    platform.cwd = c.arg == "a.jpg" ? work.sub("photos") : work.str();
    platform.args = {c.arg, "ignored-second"};
    EXPECT_EQ(engine().get_initial_folder(), c.expected) << c.arg;
  }
}

// Unlike the folder, the file is given with its full path even for a relative argument. A folder,
// a missing file or an empty argument gives no file.
TEST_F(InitialFolder, AFileArgumentIsNamedAsTheListingNamesIt) {
  work.mkdir("photos");
  work.write("photos/a.jpg", "x");
  struct Case {
    std::string arg;
    std::optional<std::string> file;
  } cases[] = {
      {"photos/a.jpg", work.sub("photos/a.jpg")},
      {"./photos//a.jpg", work.sub("photos/a.jpg")},  // the folder in its plain form
      {"photos", std::nullopt},                       // a folder
      {"photos/missing.jpg", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    platform.args = {c.arg};
    EXPECT_EQ(engine().get_initial_file(), c.file) << c.arg;
  }
  // The page finds the file among the first folder's listing by this path.
  expect_found_in_first_listing("./photos//a.jpg");
  platform.args.clear();
  EXPECT_EQ(engine().get_initial_file(), std::nullopt);
}

TEST_F(InitialFolder, AFileArgumentThroughALinkIsNamedInTheLinksTarget) {
  std::string photos = work.mkdir("photos");
  work.write("photos/a.jpg", "x");
  // Making a link can be refused by the system, in which case there is nothing to test.
  if (!testing::make_symlink(testing::fs_path(photos), work.path() / "link", true)) {
    GTEST_SKIP() << testing::kNoLinksHere;
  }
  platform.args = {"./link//a.jpg"};
  // The folder resolved, as a listing resolves it.
  EXPECT_EQ(engine().get_initial_file(), std::optional<std::string>(work.sub("photos/a.jpg")));
  expect_found_in_first_listing("./link//a.jpg");
}

TEST_F(InitialFolder, ALaterLaunchsArgumentTakesThePlaceOfTheFirst) {
  std::string first = work.mkdir("first");
  std::string second = work.mkdir("second");
  work.write("second/b.png", "x");
  platform.args = {first};
  MirvalEngine e = engine();
  EXPECT_EQ(e.get_initial_folder(), first);
  // From here on the later argument decides both the folder and the file, although platform.args
  // still holds the first.
  e.take_launch_argument(work.sub("second/b.png"));
  EXPECT_EQ(e.get_initial_folder(), second);
  EXPECT_EQ(e.get_initial_file(), work.sub("second/b.png"));
  e.take_launch_argument("");  // a launch without one changes nothing
  EXPECT_EQ(e.get_initial_file(), work.sub("second/b.png"));
  // A folder as the new argument also clears the file, or the page would look for b.png in the
  // wrong folder.
  e.take_launch_argument(first);
  EXPECT_EQ(e.get_initial_folder(), first);
  EXPECT_EQ(e.get_initial_file(), std::nullopt);
}

// The steps add candidates from the weakest to the strongest, each overtaking the one before. The
// resulting order is the argument, the last folder, the fixed picture folders, Pictures in the
// profile, then OneDrive's Pictures.
TEST_F(InitialFolder, FallsThroughToTheLastFolderThenThePictureFolders) {
  std::string home = work.mkdir("home");
  platform.env["USERPROFILE"] = home;
  platform.args = {work.sub("does-not-exist")};
  std::string last = work.mkdir("Son Klasör");
  // The path is written through Json so that backslashes and quotes in it are escaped and the file
  // stays readable.
  program.write("config.json", "{\"last_folder\": " + Json(last).dump() + "}");
  EXPECT_EQ(engine().get_initial_folder(), last);

  std::filesystem::remove(testing::fs_path(last));  // deleted since
  EXPECT_EQ(engine().get_initial_folder(), work.sub("home/Pictures"))
      << "nothing exists: not tested";

  work.mkdir("home/OneDrive/Pictures");
  // Now one candidate exists, and it beats the untested fallback returned above.
  EXPECT_EQ(engine().get_initial_folder(), work.sub("home/OneDrive/Pictures"));
  work.mkdir("home/Pictures");
  EXPECT_EQ(engine().get_initial_folder(), work.sub("home/Pictures"));
  std::string fixed = work.mkdir("D-Pictures");
  // The missing fixed folder is passed over, and the next one comes before both profile folders.
  platform.fixed_pictures = {work.sub("missing-fixed"), fixed};
  EXPECT_EQ(engine().get_initial_folder(), fixed);
}

TEST_F(InitialFolder, ALastFolderThatIsNotTextCountsAsAbsent) {
  platform.env["USERPROFILE"] = work.str();
  // The number must not raise an error; the search goes on to the profile's Pictures, returned
  // though it was never made.
  program.write("config.json", R"({"last_folder": 12})");
  EXPECT_EQ(engine().get_initial_folder(), work.sub("Pictures"));
}

// With no USERPROFILE the existing candidates are sought under the current folder, while the last
// resort is built from HOMEDRIVE and HOMEPATH. That is why the answer moves into the work folder
// as soon as OneDrive/Pictures is made there, and then to Pictures, which ranks above it.
TEST_F(InitialFolder, WithoutAProfileTheCandidatesAreRelativeToTheCurrentFolder) {
  const bool windows = platform.style() == PathStyle::windows;
  platform.env["HOMEDRIVE"] = windows ? "Q:" : "/drive";
  platform.env["HOMEPATH"] = windows ? "\\users\\ali" : "/users/ali";
  EXPECT_EQ(engine().get_initial_folder(),
            windows ? "Q:\\users\\ali\\Pictures" : "/drive/users/ali/Pictures");
  work.mkdir("OneDrive/Pictures");
  EXPECT_EQ(engine().get_initial_folder(), work.sub("OneDrive/Pictures"));
  work.mkdir("Pictures");
  EXPECT_EQ(engine().get_initial_folder(), work.sub("Pictures"));
}

TEST_F(InitialFolder, HomeStandsInOnLinuxAndTheCurrentFolderLast) {
  platform.env["HOME"] = "/home/veli";
  if (platform.style() == PathStyle::posix) {
    EXPECT_EQ(engine().get_initial_folder(), "/home/veli/Pictures");
  } else {
    EXPECT_EQ(engine().get_initial_folder(), work.sub("Pictures"));  // no stand-in on Windows
  }
  // With no variable left to name a home, both path styles end at Pictures under the current
  // folder.
  platform.env.clear();
  EXPECT_EQ(engine().get_initial_folder(), work.sub("Pictures"));
}

}  // namespace
}  // namespace mirval
