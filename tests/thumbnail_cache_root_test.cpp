// Where the thumbnail cache lives, by the host's path style: the XDG cache
// (else the home folder's .cache) on Linux, the local application data
// folder on Windows, and nowhere where the environment names none.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/fake_platform.h"
#include "thumbnails/thumbnail_cache.h"

namespace mirval {
namespace {

using testing::FakePlatform;

TEST(ThumbnailCacheRoot, FollowsTheHostsOwnPlaces) {
  struct Case {
    PathStyle style;
    std::map<std::string, std::string> env;
    std::string root;
  } cases[] = {
      {PathStyle::windows,
       {{"LOCALAPPDATA", "C:\\Users\\ayşe\\AppData\\Local"}},
       "C:\\Users\\ayşe\\AppData\\Local\\MIRVAL\\thumbnails"},
      // Variables of the Linux desktop do not move the Windows cache.
      {PathStyle::windows,
       {{"LOCALAPPDATA", "D:\\Yerel\\"}, {"XDG_CACHE_HOME", "C:\\x"}},
       "D:\\Yerel\\MIRVAL\\thumbnails"},
      {PathStyle::windows, {{"LOCALAPPDATA", "AppData\\Local"}}, ""},
      {PathStyle::windows, {}, ""},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.path_style = c.style;
    platform.env.clear();
    for (const auto& [name, value] : c.env) platform.env[name] = value;
    EXPECT_EQ(SharedThumbnailCache::default_root(platform), c.root)
        << (c.env.empty() ? std::string("(none)") : c.env.begin()->second);
  }
}

}  // namespace
}  // namespace mirval
