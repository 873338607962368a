// The program's temporary files where they may be left behind (a crash or a
// kill mid-write): never listed as pictures, and swept once they are older
// than the running program: from a folder at its next edit, from the
// settings folder at start. Only regular files of exactly our form go.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "imaging/image_library.h"
#include "platform/temporary_name.h"
#include "platform/utf8_text.h"
#include "support/clock_control.h"
#include "support/engine_test.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::EngineTest;
using testing::set_modified_time;
using testing::TempDir;
using Names = std::vector<std::string>;

// Long before any test began, and long after.
constexpr std::int64_t kLongAgo = 1000;
// One hour ahead in whole seconds, so a file given this time is newer than any limit taken from
// the clock during the test.
std::int64_t later_today() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
      .count();
}

// Directory iteration has no promised order, so names are sorted by their bytes; the expected
// lists must be in that order, with dot files before letters.
Names names_in(const TempDir& dir, const std::string& sub = "") {
  Names names;
  for (const auto& entry : fs::directory_iterator(dir.path() / testing::fs_path(sub))) {
    names.push_back(utf8_text(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One folder holds every kind of candidate and is swept with the present moment as the limit. The
// count returned and the names left are both checked, so a wrong removal cannot hide behind a
// right total.
TEST(TemporarySweep, OnlyOldRegularFilesOfExactlyOurFormGo) {
  TempDir dir;
  const auto now = std::chrono::system_clock::now();
  set_modified_time(dir.write(".photo.mirval-tmp-Ab12Cd.jpg", "half"), kLongAgo);
  set_modified_time(dir.write(".config.mirval-tmp-zzzzzz.json", ""), kLongAgo, 999999999);
  // The form fits but the time is past the limit, as for a write still under way: it must stay.
  set_modified_time(dir.write(".new.mirval-tmp-Ab12Cd.jpg", "being written"), later_today());
  // Near misses and other kinds, all old.
  for (const char* name :
       {".photo.mirval-tmp-Ab12C.jpg", "photo.mirval-tmp-Ab12Cd.jpg", ".photo.jpg", "photo.jpg"}) {
    set_modified_time(dir.write(name, "x"), kLongAgo);
  }
  // A folder with a fitting name stays, as does the link below: the name alone is not enough.
  dir.mkdir(".album.mirval-tmp-Ab12Cd");
  const std::string target = dir.write("kept.jpg", "the user's");
  set_modified_time(target, kLongAgo);
  const bool linked = testing::make_symlink(target, dir.path() / ".kept.mirval-tmp-Ab12Cd.jpg");

  // The two are the old .photo file with the six-character tag and the old, empty .config file.
  EXPECT_EQ(remove_stale_temporaries(default_platform(), dir.str(), now), 2u);
  Names expected{".album.mirval-tmp-Ab12Cd",
                 ".new.mirval-tmp-Ab12Cd.jpg",
                 ".photo.jpg",
                 ".photo.mirval-tmp-Ab12C.jpg",
                 "kept.jpg",
                 "photo.jpg",
                 "photo.mirval-tmp-Ab12Cd.jpg"};
  // Index 1 keeps the list sorted: .kept comes after .album and before .new. Where links cannot be
  // made, the rest of the test still runs without it.
  if (linked) expected.insert(expected.begin() + 1, ".kept.mirval-tmp-Ab12Cd.jpg");
  EXPECT_EQ(names_in(dir), expected);
  EXPECT_EQ(testing::read_file(target), "the user's");

  // A file of the limit's own time is no older; the limit's fraction of a
  // second counts. A folder that is not there removes nothing.
  const std::string edge = dir.write(".edge.mirval-tmp-Ab12Cd.png", "");
  set_modified_time(edge, 2000);
  const std::chrono::system_clock::time_point at_edge{std::chrono::seconds(2000)};
  // The comparison is strict: a file of second 2000 stays at a limit of 2000 and goes at
  // 2000.000001. Rounding the limit down to whole seconds would fail the second check.
  EXPECT_EQ(remove_stale_temporaries(default_platform(), dir.str(), at_edge), 0u);
  EXPECT_EQ(remove_stale_temporaries(default_platform(), dir.str(),
                                     at_edge + std::chrono::microseconds(1)),
            1u);
  EXPECT_EQ(remove_stale_temporaries(default_platform(), dir.sub("missing"), now), 0u);
}

// Runs the sweeps through the engine instead of calling the function directly. real_removals_under
// starts at the work folder; tests that sweep another folder point it there before they act.
class Temporaries : public EngineTest {
 protected:
  Temporaries() { platform.real_removals_under = work.str(); }
  // A picture every host's library can turn: the cache's 1 x 1 mark.
  std::string picture(const std::string& name) {
    // EXPECT_TRUE records a failure but does not stop the test, so value_or keeps an absent result
    // from being dereferenced.
    std::optional<std::string> png = default_image_library().blank_png({});
    EXPECT_TRUE(png);
    return work.write(name, png.value_or(""));
  }
};

TEST_F(Temporaries, TheListingNeverShowsThemThoughItShowsDotFiles) {
  work.write(".beach.jpg", "x");
  work.write(".beach.mirval-tmp-Ab12Cd.jpg", "");
  work.write(".photo.mirval-tmp-Ab12Cd.jpg", "half a photo");
  // One tag character short, so this is an ordinary picture to the listing, unlike the file above
  // it.
  work.write(".photo.mirval-tmp-Ab12C.jpg", "not ours");
  work.mkdir("album");
  // The name rule holds for folders too: this one must be missing from the subdirectories, where
  // album alone is expected.
  work.mkdir(".album.mirval-tmp-Ab12Cd.jpg");
  Json listing = engine().load_folder_images(work.str(), "name");
  Names images;
  for (const Json& image : listing["images"]) images.push_back(image["name"]);
  EXPECT_EQ(images, (Names{".beach.jpg", ".photo.mirval-tmp-Ab12C.jpg"}));
  // The total is taken without the temporaries as well: four files were written, two count.
  EXPECT_EQ(listing["totalImages"], 2);
  EXPECT_EQ(engine().get_subdirectories(work.str()),
            Json::array({Json{{"name", "album"}, {"path", work.sub("album")}}}));
}

TEST_F(Temporaries, AnEditSweepsTheFolderItWritesIn) {
  picture("photo.png");
  set_modified_time(work.write(".photo.mirval-tmp-Ab12Cd.png", ""), kLongAgo);
  // Another picture's leftover, with another extension: the sweep covers the whole folder, not
  // just leftovers of the file being edited.
  set_modified_time(work.write(".other.mirval-tmp-Xy34Zw.jpg", "x"), kLongAgo);
  set_modified_time(work.write(".photo.mirval-tmp-Ab12Cd.jpg", "a write of now"), later_today());
  TempDir elsewhere;
  set_modified_time(elsewhere.write(".far.mirval-tmp-Ab12Cd.jpg", "x"), kLongAgo);

  Json turned = engine().rotate_image("photo.png", 90);
  EXPECT_EQ(turned["status"], "ok") << turned;
  // The fresh temporary survives beside the turned picture, and the edit leaves no temporary of
  // its own.
  EXPECT_EQ(names_in(work), (Names{".photo.mirval-tmp-Ab12Cd.jpg", "photo.png"}));
  EXPECT_EQ(names_in(elsewhere), Names{".far.mirval-tmp-Ab12Cd.jpg"})
      << "another folder is not this edit's";

  // An edit that fails still clears its folder's leftovers.
  const std::string junk = work.write("junk/broken.jpg", "no picture");
  // The folder is now junk, not work: the sweep follows the edited file's path.
  set_modified_time(work.write("junk/.broken.mirval-tmp-Ab12Cd.jpg", ""), kLongAgo);
  EXPECT_EQ(engine().flip_image(junk, "vertical")["status"], "error");
  EXPECT_EQ(names_in(work, "junk"), Names{"broken.jpg"});
}

// The leftover lies beside the link's target, not beside the link, so a sweep of the folder that
// holds the link would miss it.
TEST_F(Temporaries, ThroughALinkTheFolderOfTheFileItNamesIsSwept) {
  TempDir real;
  const std::string target =
      real.write("photo.png", default_image_library().blank_png({}).value_or(""));
  if (!testing::make_symlink(target, work.path() / "photo.png"))
    GTEST_SKIP() << testing::kNoLinksHere;
  // Removals now have to reach the target's folder instead of the work folder set by the fixture.
  platform.real_removals_under = real.str();
  set_modified_time(real.write(".photo.mirval-tmp-Ab12Cd.png", ""), kLongAgo);
  EXPECT_EQ(engine().rotate_image(work.sub("photo.png"), 180)["status"], "ok");
  EXPECT_EQ(names_in(real), Names{"photo.png"});
}

TEST_F(Temporaries, TheSettingsFolderIsSweptAtStart) {
  set_modified_time(program.write(".config.mirval-tmp-Ab12Cd.json", "{\"last"), kLongAgo);
  set_modified_time(program.write(".config.mirval-tmp-Qw12Er.json", "{\"now"), later_today());
  program.write("config.json", "{\"last_folder\": \"\"}");
  platform.real_removals_under = program.str();
  engine();
  // All three files are still there, so the removal seen below comes from the explicit call and
  // not from having an engine.
  EXPECT_EQ(names_in(program).size(), 3u) << "the engine alone sweeps nothing";
  engine().remove_stale_settings_temporaries();
  EXPECT_EQ(names_in(program), (Names{".config.mirval-tmp-Qw12Er.json", "config.json"}));
  // The real settings file is still read as written: the cut-off text in the temporaries never
  // takes its place.
  EXPECT_EQ(engine().config(), (Json{{"last_folder", ""}}));
}

}  // namespace
}  // namespace mirval
