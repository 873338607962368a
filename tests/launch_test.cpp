// Choosing and starting the app window.

#include <gtest/gtest.h>

#include "platform/browser_paths.h"
#include "shell/app.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::FakePlatform;
using testing::TempDir;

// Only the second and third files are created, so the first path is passed over and the third is
// never started. The files are empty: a candidate has to exist, nothing more is asked of it.
TEST(LaunchEdgeApp, StartsTheFirstCandidateThatExistsWithTheAppSwitches) {
  TempDir dir;
  FakePlatform platform;
  std::string second = dir.write("second/browser", "");
  std::string third = dir.write("third/browser", "");
  platform.browsers = {dir.sub("first/browser"), second, third};
  platform.profile = "/tmp/MIRVAL_EdgeProfile";
  EXPECT_TRUE(launch_edge_app(platform));
  // An ASSERT, because the checks below index the first entry and would read past an empty vector.
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].executable, second);
  EXPECT_EQ(platform.started[0].arguments,
            (std::vector<std::string>{"--app=http://127.0.0.1:53830/",
                                      "--user-data-dir=/tmp/MIRVAL_EdgeProfile"}));
}

// True means that a candidate was found and a start was tried, not that a browser is running; a
// caller can't take it as proof of a window.
TEST(LaunchEdgeApp, HostSwitchesComeFirstAndAFailedStartStillCounts) {
  TempDir dir;
  FakePlatform platform;
  platform.browsers = {dir.write("browser", "")};
  platform.extra_browser_args = {"--no-sandbox"};
  platform.start_succeeds = false;
  EXPECT_TRUE(launch_edge_app(platform));
  ASSERT_EQ(platform.started.size(), 1u);
  EXPECT_EQ(platform.started[0].arguments.front(), "--no-sandbox");
  // One switch from the host plus the two that every launch carries.
  EXPECT_EQ(platform.started[0].arguments.size(), 3u);
}

// False is the caller's only sign here that no window was asked for, so it must not come with a
// start.
TEST(LaunchEdgeApp, NoCandidateMeansNoStart) {
  FakePlatform platform;
  platform.browsers = {"/nonexistent/a", "/nonexistent/b"};
  EXPECT_FALSE(launch_edge_app(platform));
  EXPECT_TRUE(platform.started.empty());
}

// The order is the order of trial: both machine-wide folders, then the user's own. Without a local
// data folder the third entry keeps the literal %LOCALAPPDATA%, so the list doesn't shrink and its
// positions hold.
TEST(BrowserPaths, WindowsCandidatesAndProfileFolder) {
  auto with = windows_browser_candidates(std::string("C:\\Users\\Ali\\AppData\\Local"));
  ASSERT_EQ(with.size(), 3u);
  EXPECT_EQ(with[0], "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe");
  EXPECT_EQ(with[1], "C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe");
  EXPECT_EQ(with[2], "C:\\Users\\Ali\\AppData\\Local\\Microsoft\\Edge\\Application\\msedge.exe");
  EXPECT_EQ(windows_browser_candidates(std::nullopt)[2],
            "%LOCALAPPDATA%\\Microsoft\\Edge\\Application\\msedge.exe");
  // The separator follows the style passed in, not the host. It is added only where needed: an
  // empty folder gives a bare relative name, and "/tmp/" doesn't get a second slash.
  EXPECT_EQ(profile_folder(PathStyle::windows, "C:\\temp"), "C:\\temp\\MIRVAL_EdgeProfile");
  EXPECT_EQ(profile_folder(PathStyle::windows, ""), "MIRVAL_EdgeProfile");
  EXPECT_EQ(profile_folder(PathStyle::posix, "/tmp/"), "/tmp/MIRVAL_EdgeProfile");
  EXPECT_EQ(linux_browser_candidates().front(), "/opt/microsoft/msedge/msedge");
}

}  // namespace
}  // namespace mirval
