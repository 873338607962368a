// The text rules of paths, in both host styles.

#include <gtest/gtest.h>

#include "platform/path_text.h"

namespace mirval {
namespace {

using path_text::argument_parent;
using path_text::details_form;
using path_text::details_name_and_folder;
using path_text::join;
using path_text::make_absolute;
using path_text::name_extension;
using path_text::normalize;
using path_text::parent;
using path_text::path_extension;
using path_text::split_folder_and_name;

// The style is an argument of the calls, so both sets of rules are tested whichever host runs
// them.
constexpr PathStyle W = PathStyle::windows;
constexpr PathStyle P = PathStyle::posix;

struct TextCase {
  PathStyle style;
  std::string input;
  std::string expected;
};

TEST(PathText, NormalizeMergesSeparatorsAndResolvesDots) {
  // A ".." takes away the part before it. At a root there is nothing to take, so it is dropped; in
  // a relative path it must stay: in a\..\..\b the first one cancels a and the second is kept,
  // giving ..\b. A share's server and share names belong to its root. When nothing is left, the
  // result is "." and not empty text.
  const TextCase cases[] = {
      {W, "C:/Users//Ali/./Pictures/", "C:\\Users\\Ali\\Pictures"},
      {W, "C:\\a\\b\\..\\c", "C:\\a\\c"},
      {W, "C:\\..\\..", "C:\\"},
      {W, "C:\\", "C:\\"},
      {W, "C:/", "C:\\"},
      {W, "\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y"},
      {W, "a\\..\\..\\b", "..\\b"},
      {P, "/home//ali/./Resimler/", "/home/ali/Resimler"},
      {P, "/a/b/../../..", "/"},
      {P, "/", "/"},
      {P, "a\\b", "a\\b"},  // a backslash is an ordinary character here
      {P, "", "."},
      {P, "./x/..", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.style, c.input), c.expected) << c.input;
}

// Unlike normalize, details_form leaves each ".." where it stands and only merges separators,
// drops "." parts and cuts the trailing separator.
TEST(PathText, DetailsFormKeepsParentsAndStaysRelative) {
  const struct {
    PathStyle style;
    // A root has no name and is its own folder, while a bare name has the folder ".". A lone ".."
    // is taken as a name, but a lone "." is not.
    std::string input, form, name, folder;
  } cases[] = {
      {W, "", ".", "", "."},
      {W, ".", ".", "", "."},
      {W, "./a//b/./", "a\\b", "b", "a"},
      {W, "x.jpg", "x.jpg", "x.jpg", "."},
      {W, "..\\Resimler\\..\\x.jpg", "..\\Resimler\\..\\x.jpg", "x.jpg", "..\\Resimler\\.."},
      {W, "C:/Users//Ali/", "C:\\Users\\Ali", "Ali", "C:\\Users"},
      {W, "C:/", "C:\\", "", "C:\\"},
      {W, "C:x.jpg", "C:x.jpg", "x.jpg", "C:"},
      {W, "//server/share//a", "\\\\server\\share\\a", "a",
       "\\\\server\\share\\"},  // the share's root
      {P, "", ".", "", "."},
      {P, "/", "/", "", "/"},
      {P, "//home///ali/../x.png/", "/home/ali/../x.png", "x.png", "/home/ali/.."},
      {P, "./.profile", ".profile", ".profile", "."},
      {P, "..", "..", "..", "."},
  };
  for (const auto& c : cases) {
    const std::string form = details_form(c.style, c.input);
    EXPECT_EQ(form, c.form) << c.input;
    // The split is given the finished form, not the raw input, so it is tested on merged
    // separators only.
    const auto [name, folder] = details_name_and_folder(c.style, form);
    EXPECT_EQ(name, c.name) << c.input;
    EXPECT_EQ(folder, c.folder) << c.input;
  }
}

TEST(PathText, MakeAbsoluteJoinsTheCurrentFolder) {
  EXPECT_EQ(make_absolute(P, "/home/ali", ""), "/home/ali");
  // The joined text /home/ali/../veli/./x is normalized afterwards, so ".." removes ali.
  EXPECT_EQ(make_absolute(P, "/home/ali", "../veli/./x"), "/home/veli/x");
  EXPECT_EQ(make_absolute(P, "/home/ali", "/etc/"), "/etc");
  EXPECT_EQ(make_absolute(W, "C:\\Users\\Ali", "Pictures"), "C:\\Users\\Ali\\Pictures");
  EXPECT_EQ(make_absolute(W, "C:\\Users\\Ali", "OneDrive/Pictures"),
            "C:\\Users\\Ali\\OneDrive\\Pictures");
  EXPECT_EQ(make_absolute(W, "C:\\Users\\Ali", "D:/Resimler"), "D:\\Resimler");
  // A path that starts at a root but names no drive takes the drive of the current folder.
  EXPECT_EQ(make_absolute(W, "C:\\Users\\Ali", "\\temp"), "C:\\temp");
  // The current folder is on C:, so it says nothing about a place on D:, and the name is put at
  // the root of D:. In the next line the drive is the same one apart from case, so the name goes
  // below the current folder, whose spelling of the drive is kept.
  EXPECT_EQ(make_absolute(W, "C:\\Users\\Ali", "D:x"), "D:\\x");
  EXPECT_EQ(make_absolute(W, "C:\\Users\\Ali", "c:x"), "C:\\Users\\Ali\\x");
}

TEST(PathText, JoinAddsOneSeparatorOnlyWhereNeeded) {
  EXPECT_EQ(join(W, "C:\\Users\\Ali", "Pictures"), "C:\\Users\\Ali\\Pictures");
  EXPECT_EQ(join(W, "C:\\", "Pictures"), "C:\\Pictures");
  EXPECT_EQ(join(W, "C:\\Users\\", "x"), "C:\\Users\\x");
  // An empty folder must add no separator, or a relative name would turn into a path from the
  // root.
  EXPECT_EQ(join(W, "", "Pictures"), "Pictures");
  EXPECT_EQ(join(P, "/", "home"), "/home");
  EXPECT_EQ(join(P, "/home/ali", "Pictures"), "/home/ali/Pictures");
  EXPECT_EQ(join(P, "", "MIRVAL_EdgeProfile"), "MIRVAL_EdgeProfile");
}

// Going up never yields empty text, so a loop that climbs with parent has to stop at is_root or
// when the path no longer changes.
TEST(PathText, ParentOfARootIsTheRoot) {
  EXPECT_EQ(parent(W, "C:\\"), "C:\\");
  // The separator after the drive stays, because "C:" alone means the current folder of that drive
  // on Windows.
  EXPECT_EQ(parent(W, "C:\\Photos"), "C:\\");
  EXPECT_EQ(parent(W, "C:\\Photos\\2024"), "C:\\Photos");
  EXPECT_EQ(parent(P, "/"), "/");
  EXPECT_EQ(parent(P, "/photos"), "/");
  EXPECT_EQ(parent(P, "/photos/2024"), "/photos");
  EXPECT_TRUE(path_text::is_root(W, "C:\\"));
  EXPECT_FALSE(path_text::is_root(W, "C:\\x"));
  EXPECT_TRUE(path_text::is_root(P, "/"));
}

TEST(PathText, ArgumentParentKeepsTheArgumentsOwnForm) {
  // The result is tidied but not made absolute: a relative argument gives a relative folder, and a
  // bare name gives "." rather than empty text.
  const TextCase cases[] = {
      {W, "photo.jpg", "."},
      {W, ".\\photo.jpg", "."},
      {W, "C:/Photos//2024/./a.jpg", "C:\\Photos\\2024"},
      {W, "C:\\a.jpg", "C:\\"},
      {W, "..\\x\\a.jpg", "..\\x"},
      {P, "photo.jpg", "."},
      {P, "./photos//a.jpg", "photos"},
      {P, "/a.jpg", "/"},
      {P, "../x/./a.jpg", "../x"},
  };
  for (const auto& c : cases) EXPECT_EQ(argument_parent(c.style, c.input), c.expected) << c.input;
}

TEST(PathText, SplitFolderAndName) {
  struct Case {
    PathStyle style;
    std::string path, folder, name;
  } cases[] = {
      {W, "C:\\Photos\\Plan.DWG", "C:\\Photos", "Plan.DWG"},
      {W, "C:\\Plan.dwg", "C:\\", "Plan.dwg"},
      {W, "C:Plan.dwg", "C:", "Plan.dwg"},
      {W, "C:/Photos//a.png", "C:/Photos", "a.png"},
      {W, "a.png", "", "a.png"},
      {P, "/photos/a.png", "/photos", "a.png"},
      {P, "/a.png", "/", "a.png"},
      {P, "/photos//a.png", "/photos", "a.png"},
      {P, "x\\a.png", "", "x\\a.png"},
  };
  for (const auto& c : cases) {
    // The folder comes first here, while details_name_and_folder gives the name first; both are
    // text, so a swapped pair would still compile.
    auto [folder, name] = split_folder_and_name(c.style, c.path);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(PathText, ExtensionOfAPathAndOfAName) {
  // Only the last part of the path counts, so a dot in a folder name gives no extension. Dots at
  // the start of a name do not begin one either: ..dwg has none. The case of the letters is kept.
  const TextCase path_cases[] = {
      {W, "C:\\x\\Plan.DWG", ".DWG"},
      {W, "C:\\x\\a.b.eps", ".eps"},
      {W, "C:\\x\\name.", "."},
      {W, "C:\\x\\.svg", ""},
      {W, "C:\\x\\..dwg", ""},
      {W, "C:\\a.b\\file", ""},
      {W, "C:.svg", ""},
      {P, "/a.b/file", ""},
      {P, "/x/Plan.DWG", ".DWG"},
      {P, "/x/..dwg", ""},
      {P, "Plan.dwg", ".dwg"},
  };
  for (const auto& c : path_cases)
    EXPECT_EQ(path_extension(c.style, c.input), c.expected) << c.input;
  EXPECT_EQ(name_extension("beach.JPG"), ".JPG");
  EXPECT_EQ(name_extension(".beach.JPG"), ".JPG");
  EXPECT_EQ(name_extension(".jpg"), "");
  // Here the two functions differ: a name that ends in a dot has no extension, while
  // path_extension returns the dot itself.
  EXPECT_EQ(name_extension("photo."), "");
  EXPECT_EQ(name_extension("noext"), "");
  EXPECT_EQ(name_extension("a..png"), ".png");
}

}  // namespace
}  // namespace mirval
