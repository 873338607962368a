// The navigation pane: quick-access folders from the user folder and the
// fixed picture folders, the drive list (the Windows drive mask included),
// and the subfolders of one folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/mirval_engine.h"
#include "json/json_text.h"
#include "platform/drive_mask.h"
#include "platform/path_text.h"
#include "support/engine_test.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using testing::FakePlatform;
using testing::fs_path;
using testing::TempDir;

using Names = std::vector<std::string>;

// Collects one string member from each record, in order, so a test can compare a whole column at
// once. Each record must have the key: operator[] on a const Json doesn't check for a missing one.
// A member that is not a string makes get throw.
Names field(const Json& records, const char* key) {
  Names out;
  for (const Json& r : records) out.push_back(r[key].get<std::string>());
  return out;
}

// The user folder is kept apart from work, which serves as the current folder, so a path resolved
// against the wrong one shows up as a wrong or missing entry. GoogleTest builds a new fixture for
// each test, so the folder starts empty every time.
class NavigationTree : public testing::EngineTest {
 protected:
  TempDir user;
};

TEST_F(NavigationTree, QuickAccessHoldsTheUserFoldersThatExist) {
  user.mkdir("Pictures");
  user.mkdir("Desktop");
  user.write("Documents", "a file passes the test as well");  // no Downloads
  platform.env["USERPROFILE"] = user.str();
  Json tree = engine().get_system_tree();
  // Comparing the written text checks the order of the members too, not just their values.
  EXPECT_EQ(reply_json_text(tree["quickAccess"]), reply_json_text(Json::array({
                                                      {{"id", "pictures"},
                                                       {"name", "Resimlerim"},
                                                       {"icon", "camera"},
                                                       {"path", user.sub("Pictures")}},
                                                      {{"id", "desktop"},
                                                       {"name", "Masaüstü"},
                                                       {"icon", "monitor"},
                                                       {"path", user.sub("Desktop")}},
                                                      {{"id", "documents"},
                                                       {"name", "Belgelerim"},
                                                       {"icon", "folder"},
                                                       {"path", user.sub("Documents")}},
                                                  })));
  // Downloads is made last but must appear third: the order of the items is fixed and doesn't
  // follow creation or the alphabet.
  user.mkdir("Downloads");
  EXPECT_EQ(field(engine().get_system_tree()["quickAccess"], "name"),
            (Names{"Resimlerim", "Masaüstü", "İndirilenler", "Belgelerim"}));
  // Asking for the tree is a pure read: it neither picks a current folder nor writes the settings
  // file.
  EXPECT_EQ(engine().current_folder(), "");
  EXPECT_FALSE(fs::exists(program.path() / "config.json"));
}

// The cases fix the precedence: USERPROFILE, then HOMEDRIVE joined with HOMEPATH, then HOME. A
// missing HOMEDRIVE counts as empty. A variable that is set but empty is still used, so an empty
// USERPROFILE gives the relative path "Pictures" and doesn't fall through to the next one.
TEST_F(NavigationTree, TheUserFolderComesFromTheEnvironment) {
  user.mkdir("Pictures");
  const std::string user_slash = user.str() + path_text::separator(platform.style());
  const struct {
    std::map<std::string, std::string> env;
    std::string pictures;  // the path of the "pictures" item
  } cases[] = {
      {{{"USERPROFILE", user.str()}, {"HOME", "/nowhere"}}, user.sub("Pictures")},
      {{{"USERPROFILE", user_slash}}, user.sub("Pictures")},  // no second separator
      {{{"HOMEDRIVE", ""}, {"HOMEPATH", user.str()}}, user.sub("Pictures")},
      {{{"HOMEPATH", user.str()}}, user.sub("Pictures")},
      {{{"HOME", user.str()}}, user.sub("Pictures")},  // the Linux stand-in
      {{{"USERPROFILE", ""}}, "Pictures"},             // relative to the current folder
  };
  // Needed by the last case alone: its relative "Pictures" is looked up in the current folder and
  // would otherwise not exist.
  work.mkdir("Pictures");
  for (const auto& c : cases) {
    // The whole map is replaced, so a variable of an earlier case can't decide a later one.
    platform.env = c.env;
    if (platform.style() == PathStyle::windows && !c.env.count("USERPROFILE") &&
        !c.env.count("HOMEPATH")) {
      EXPECT_ANY_THROW(engine().get_system_tree());  // HOME stands in on Linux alone
      continue;
    }
    Json quick = engine().get_system_tree()["quickAccess"];
    // One item proves that nothing but Pictures was found, and it guards the index on the next
    // line.
    ASSERT_EQ(quick.size(), 1u) << c.pictures;
    EXPECT_EQ(quick[0]["path"], c.pictures);
  }
  // With no variable to go by, the call throws; it doesn't return a tree with an empty
  // quick-access list.
  platform.env.clear();
  EXPECT_ANY_THROW(engine().get_system_tree());
}

// The fixed folders come before the user's own and in the reverse of the platform's order:
// D:\Pictures is given first, yet D:\Resimler leads when both exist. The Windows style and the
// invented paths let this run on a host without a D: drive.
TEST_F(NavigationTree, FixedPictureFoldersThatExistGoInFront) {
  platform.path_style = PathStyle::windows;
  platform.cwd = "C:\\Program";
  platform.env["USERPROFILE"] = "C:\\Users\\Ayşe";
  platform.fixed_pictures = {"D:\\Pictures", "D:\\Resimler"};
  const struct {
    Names existing;
    Names ids;
  } cases[] = {
      {{"D:\\Pictures", "D:\\Resimler", "C:\\Users\\Ayşe\\Pictures"},
       {"d_resimler", "d_pictures", "pictures"}},
      {{"D:\\Pictures", "C:\\Users\\Ayşe\\Documents"}, {"d_pictures", "documents"}},
      {{"D:\\Resimler"}, {"d_resimler"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // Assigned, not appended, so each case sees only its own folders. The empty case shows that
    // the fixed folders are tested for existence like the others.
    platform.extra_existing = c.existing;
    Json quick = engine().get_system_tree()["quickAccess"];
    EXPECT_EQ(field(quick, "id"), c.ids);
  }
  // A fixed folder is named by its path, where the user's folders have a label. The backslash is
  // doubled by the JSON escaping alone.
  platform.extra_existing = {"D:\\Resimler"};
  EXPECT_EQ(
      reply_json_text(engine().get_system_tree()["quickAccess"][0]),
      R"({"id": "d_resimler", "name": "D:\\Resimler", "icon": "camera", "path": "D:\\Resimler"})");
}

TEST_F(NavigationTree, DrivesAreListedAsThePlatformGivesThem) {
  // The folder is empty, which gives the empty quickAccess below, but the variable must be set:
  // without a user folder the call throws.
  platform.env["USERPROFILE"] = user.str();
  platform.drive_list = {{"Yerel Disk (/)", "/", "/"},
                         {"Yerel Disk (/media/usb)", "/media/usb", "usb"}};
  // The delimiter j is required: the drive name ends in a bracket followed by a quote, which would
  // close a plain raw string.
  EXPECT_EQ(
      reply_json_text(engine().get_system_tree()),
      R"j({"quickAccess": [], "drives": [{"name": "Yerel Disk (/)", "path": "/", "letter": "/"}, )j"
      R"j({"name": "Yerel Disk (/media/usb)", "path": "/media/usb", "letter": "usb"}]})j");
}

// Bit n stands for the letter n places after A, and a set bit counts only if its root is
// reachable. 0b1101 has bits 0, 2 and 3, so A, C and D; bit 25 is Z. 0xFC000000 sets bits 26 to 31
// only, and so gives no drive.
TEST(DriveMask, SetBitsWithReachableRootsInLetterOrder) {
  const struct {
    std::uint32_t mask;
    std::vector<std::string> roots;
    Names letters;
  } cases[] = {
      {0, {"C:\\"}, {}},
      {0b100, {"C:\\"}, {"C"}},
      {0b1101, {"A:\\", "C:\\", "D:\\"}, {"A", "C", "D"}},
      {0b1100, {"C:\\"}, {"C"}},  // D without a medium
      {(1u << 25) | (1u << 2), {"C:\\", "Z:\\"}, {"C", "Z"}},
      {0xFC000000u, {"C:\\"}, {}},  // bits above Z are never looked at
  };
  for (const auto& c : cases) {
    // The match is exact, so the function must ask for the root with its backslash, "C:\"; a bare
    // "C:" would find nothing.
    auto exists = [&c](const std::string& root) {
      return std::find(c.roots.begin(), c.roots.end(), root) != c.roots.end();
    };
    std::vector<Drive> drives = drives_from_mask(c.mask, exists);
    Names letters;
    for (const Drive& d : drives) letters.push_back(d.letter);
    EXPECT_EQ(letters, c.letters) << c.mask;
  }
  // Here the test accepts every root, so the mask alone decides: 1 << 3 leaves just D.
  std::vector<Drive> one = drives_from_mask(1u << 3, [](const std::string&) { return true; });
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "Yerel Disk (D:)");
  EXPECT_EQ(one[0].path, "D:\\");
  EXPECT_EQ(one[0].letter, "D");
}

// Names that begin with "." or "$" are left out, as are files. The folder holiday.jpg stays, since
// the kind of entry decides and not its ending. The order ignores case but is not the Turkish
// alphabet: çiçek and ırmak come after Zeytin, as their first letters have higher code points than
// z.
TEST_F(NavigationTree, SubfoldersAreTheVisibleOnesByName) {
  for (const char* name :
       {"Zeytin", "çiçek", "Armut", ".git", "$Recycle.Bin", "holiday.jpg", "İzmir", "ırmak"}) {
    work.mkdir(name);
  }
  work.write("photo.jpg", "x");
  work.write("Belge", "a file");

  Json subdirs = engine().get_subdirectories(work.str());
  EXPECT_EQ(field(subdirs, "name"),
            (Names{"Armut", "holiday.jpg", "İzmir", "Zeytin", "çiçek", "ırmak"}));
  EXPECT_EQ(subdirs[0], (Json{{"name", "Armut"}, {"path", work.sub("Armut")}}));
  EXPECT_EQ(engine().get_subdirectories(""), subdirs);  // the current folder
  // Whole records are compared, so a relative path with ".." must also yield the same clean
  // absolute paths as the full one.
  EXPECT_EQ(engine().get_subdirectories("Zeytin/.."), subdirs);
}

// A link to a folder is a subfolder under its own name and path; a link to
// a file or to nothing is none.
TEST_F(NavigationTree, ALinkToAFolderIsASubfolderUnderItsOwnName) {
  for (const char* name : {"Zeytin", "Armut"}) work.mkdir(name);
  work.write("photo.jpg", "x");
  // Making links can be refused, for example on Windows without the right to do so; the test is
  // then skipped, as it would have nothing to check.
  if (!testing::make_symlink(work.path() / "Zeytin", work.path() / fs_path("kısayol"), true) ||
      !testing::make_symlink(work.path() / "nowhere", work.path() / fs_path("kırık")) ||
      !testing::make_symlink(work.path() / "photo.jpg", work.path() / "resim")) {
    GTEST_SKIP() << testing::kNoLinksHere;
  }

  Json subdirs = engine().get_subdirectories(work.str());
  // The link is sorted by its own name, between its neighbours; kırık and resim are absent because
  // neither leads to a folder.
  EXPECT_EQ(field(subdirs, "name"), (Names{"Armut", "kısayol", "Zeytin"}));
  EXPECT_EQ(subdirs[1]["path"], work.sub("kısayol"));  // the link's own path
  // Zeytin lies in work as well, so this holds whether ".." is taken from the link or from its
  // target.
  EXPECT_EQ(engine().get_subdirectories("kısayol/.."), subdirs);
}

// Missing paths, files and failed listings all give an empty list, not an error. The folders
// denied and broken-off do hold subfolders, so "[]" shows that a failed listing yields no partial
// result.
TEST_F(NavigationTree, SubfoldersOfAFolderThatGivesNoneAreEmpty) {
  work.mkdir("empty");
  work.mkdir("files");
  work.write("files/a.jpg", "x");
  work.write("p.jpg", "x");
  const std::string denied = work.mkdir("denied");
  work.mkdir("denied/inner");
  platform.failing_listings[denied] = {0, "Permission denied: '" + denied + "'"};
  const std::string broken_off = work.mkdir("broken-off");
  work.mkdir("broken-off/a");
  work.mkdir("broken-off/b");
  platform.failing_listings[broken_off] = {1, "Input/output error"};
  // The explicit length keeps the zero byte inside the last path; without it the string would end
  // after "a" and test an ordinary missing folder.
  for (const std::string& path :
       {work.sub("missing"), work.sub("p.jpg"), work.sub("empty"), work.sub("files"), denied,
        broken_off, work.sub("p.jpg/x"), std::string("a\0b", 3)}) {
    EXPECT_EQ(reply_json_text(engine().get_subdirectories(path)), "[]") << path;
  }
  // A folder whose own test fails otherwise than by absence gives none either.
  platform.failing_metadata[work.sub("empty")] = "Input/output error";
  EXPECT_EQ(engine().get_subdirectories(work.sub("empty")), Json::array());
}

// A failure on one entry costs that entry alone, unlike a failure of the listing, which empties
// the whole answer.
TEST_F(NavigationTree, OneSubfolderThatCannotBeExaminedIsLeftOutAlone) {
  work.mkdir("a");
  work.mkdir("c");
  // Listed as a link, so the pane asks what it leads to, and the asking fails.
  platform.listed_as[work.mkdir("b")] = EntryType::link;
  // The path must be the one the engine asks about, hence the same folder and name as the entry
  // made above.
  platform.failing_metadata[work.sub("b")] = "Input/output error";
  EXPECT_EQ(field(engine().get_subdirectories(work.str()), "name"), (Names{"a", "c"}));
}

}  // namespace
}  // namespace mirval
