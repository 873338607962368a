// The one temporary-name rule: what it makes, and what it recognises.

#include <gtest/gtest.h>

#include <set>

#include "platform/path_text.h"
#include "platform/temporary_name.h"

namespace mirval {
namespace {

TEST(TemporaryName, BesideTheFileHiddenKeepingTheExtension) {
  struct Case {
    PathStyle style;
    std::string path, folder, prefix, ext;
  };
  // A leading dot does not start an extension: .hidden is all name, so its temporary begins with
  // two dots and ends with the tag. The last case keeps the capitals of .JPG and splits at
  // backslashes.
  const Case cases[] = {
      {PathStyle::posix, "/home/ayşe/photo.jpg", "/home/ayşe", ".photo.mirval-tmp-", ".jpg"},
      {PathStyle::posix, "/cfg/config.json", "/cfg", ".config.mirval-tmp-", ".json"},
      {PathStyle::posix, "/a/.hidden", "/a", "..hidden.mirval-tmp-", ""},
      {PathStyle::posix, "/a/noext", "/a", ".noext.mirval-tmp-", ""},
      {PathStyle::windows, "C:\\Resimler\\Tatil.JPG", "C:\\Resimler", ".Tatil.mirval-tmp-", ".JPG"},
  };
  for (const Case& c : cases) {
    const std::string temp = temporary_name_beside(c.style, c.path);
    auto [folder, name] = path_text::split_folder_and_name(c.style, temp);
    EXPECT_EQ(folder, c.folder) << temp;
    EXPECT_EQ(name.rfind(c.prefix, 0), 0u) << temp;
    // The tag is six characters long: for photo.jpg, 18 of prefix, 6 of tag and 4 of extension
    // make 28.
    EXPECT_EQ(name.size(), c.prefix.size() + 6 + c.ext.size()) << temp;
    EXPECT_EQ(name.substr(name.size() - c.ext.size()), c.ext) << temp;
    // Ties the two functions together: a name that is made but not recognised would be listed as a
    // picture and never swept.
    EXPECT_TRUE(is_temporary_name(name)) << temp;
  }
  std::set<std::string> seen;
  // The set drops repeats. Tags may collide by chance, so at least 46 different names out of 50
  // are asked for, not all 50.
  for (int i = 0; i < 50; ++i) seen.insert(temporary_name_beside(PathStyle::posix, "/a/b.png"));
  EXPECT_GT(seen.size(), 45u);  // a new tag each time
}

TEST(TemporaryName, RecognisesOnlyItsExactForm) {
  struct Case {
    const char* name;
    bool ours;
  };
  // The mark may also occur inside the file's own name, as in the fourth case, where the last mark
  // and its tag decide. After the tag comes either nothing or a single extension, so .tar.gz and a
  // seventh tag character are both refused.
  const Case cases[] = {
      {".photo.mirval-tmp-Ab12Cd.jpg", true},
      {".config.mirval-tmp-zzzzzz.json", true},
      {"..hidden.mirval-tmp-000000", true},
      {".a.mirval-tmp-x.mirval-tmp-Ab12Cd.png", true},
      {"photo.mirval-tmp-Ab12Cd.jpg", false},   // the old form, not hidden
      {".photo.mirval-tmp-Ab12C.jpg", false},   // tag too short
      {".photo.mirval-tmp-Ab1-Cd.jpg", false},  // a letter outside the tag's
      {".photo.mirval-tmp-Ab12Cd.tar.gz", false},
      {".photo.mirval-tmp-Ab12Cdx", false},
      {".mirval-tmp-Ab12Cd.jpg", false},  // no name before the mark
      {".photo.jpg", false},
      {"photo.jpg", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_temporary_name(c.name), c.ours) << c.name;
}

}  // namespace
}  // namespace mirval
