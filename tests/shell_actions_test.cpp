// Delete, wallpaper and reveal against the recording platform: what the
// engine hands the shell, in what form, what it answers for each outcome,
// which paths never reach the trash, and the three routes over HTTP.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "json/json_text.h"
#include "support/engine_test.h"
#include "support/http_client.h"
#include "support/served_app.h"

namespace mirval {
namespace {

using Json = nlohmann::ordered_json;
using testing::EngineTest;
using testing::FakePlatform;
using testing::RawReply;
using testing::ServedApp;
using testing::TempDir;
using Paths = std::vector<std::string>;

const std::string kTrashed = "Geri Dönüşüm Kutusuna taşındı.";
const std::string kRemoved = "Dosya silindi.";
const std::string kWallpaper = "Masaüstü arka planı olarak ayarlandı!";

Json result(const std::string& status, const std::string& message) {
  return Json{{"status", status}, {"message", message}};
}

class ShellActions : public EngineTest {
 protected:
  // The home folder by the host's own variable (HOME stands in on Linux alone).
  ShellActions() {
    platform.env[platform.style() == PathStyle::windows ? "USERPROFILE" : "HOME"] = home.str();
  }
  TempDir home;
};

TEST_F(ShellActions, DeleteHandsThePathToTheTrashAsReceived) {
  work.write("a.jpg", "x");
  // Relative, unnormalised, missing: the trash gets each as it came.
  const Paths paths{"a.jpg", "./sub/../a.jpg", work.sub("a.jpg"), "missing/b.png", "album"};
  work.mkdir("album");
  for (const std::string& path : paths) {
    EXPECT_EQ(engine().delete_image(path), result("ok", kTrashed)) << path;
  }
  EXPECT_EQ(platform.trashed, paths);
  EXPECT_TRUE(platform.removed.empty());
}

TEST_F(ShellActions, WhereTheTrashFailsAFileIsRemovedAndOnlyTheRemovalsFailureIsReported) {
  platform.failing_trash = {{"a.jpg", "no trash here"}, {"b.jpg", "no trash here"}, {"album", "no trash"}};
  platform.failing_removals = {{"b.jpg", "Permission denied: 'b.jpg'"}, {"album", "Is a directory: 'album'"}};
  EXPECT_EQ(engine().delete_image("a.jpg"), result("ok", kRemoved));
  EXPECT_EQ(engine().delete_image("b.jpg"), result("error", "Permission denied: 'b.jpg'"));
  EXPECT_EQ(engine().delete_image("album"), result("error", "Is a directory: 'album'"));
  EXPECT_EQ(platform.trashed, (Paths{"a.jpg", "b.jpg", "album"}));
  EXPECT_EQ(platform.removed, (Paths{"a.jpg", "b.jpg", "album"}));
}

TEST_F(ShellActions, FoldersTheProgramOrTheUserStandsInNeverReachTheTrash) {
  const std::string inside = work.mkdir("inside");
  platform.cwd = inside;
  const std::string parent_of_home = home.path().parent_path().string();
  TempDir links;
  // Where the host cannot make links, the link's case alone is left out.
  const bool linked = testing::make_symlink(home.path(), links.path() / "to-home", true);
  Paths refused{".",           "..",          "./",        inside,         inside + "/",
                work.str(),    program.str(), home.str(),  parent_of_home, "/",
                "../../../../../../..",       home.str() + "/x/.."};
  if (linked) refused.push_back(links.sub("to-home"));
  for (const std::string& path : refused) {
    Json reply = engine().delete_image(path);
    EXPECT_EQ(reply["status"], "error") << path;
    EXPECT_NE(reply["message"].get<std::string>().find(path), std::string::npos) << reply;
  }
  EXPECT_TRUE(platform.trashed.empty());
  EXPECT_TRUE(platform.removed.empty());

  // Beside them, and below them, everything goes to the trash as usual.
  const Paths allowed{work.mkdir("album"), "photo.jpg", home.mkdir("Pictures"), links.str()};
  for (const std::string& path : allowed) {
    EXPECT_EQ(engine().delete_image(path), result("ok", kTrashed)) << path;
  }
  EXPECT_EQ(platform.trashed, allowed);
}

TEST_F(ShellActions, TheEmptyPathSkipsTheTrashAndFailsAsARemoval) {
  platform.failing_removals[""] = "No such file or directory: ''";
  EXPECT_EQ(engine().delete_image(""), result("error", "No such file or directory: ''"));
  EXPECT_TRUE(platform.trashed.empty());
  EXPECT_EQ(platform.removed, Paths{""});
}

TEST_F(ShellActions, APathThatIsNotTextIsAnErrorOfEveryAction) {
  const struct {
    Json path;
    std::string type;
  } cases[] = {{12, "number"}, {nullptr, "null"}, {Json::array({"a.jpg"}), "array"},
               {Json{{"path", "a.jpg"}}, "object"}, {true, "boolean"}, {1.5, "number"}};
  for (const auto& c : cases) {
    const Json expected = result("error", "the path is not text but " + c.type);
    EXPECT_EQ(engine().delete_image(c.path), expected);
    EXPECT_EQ(engine().set_as_wallpaper(c.path), expected);
    EXPECT_EQ(engine().show_in_explorer(c.path), expected);
  }
  EXPECT_TRUE(platform.trashed.empty() && platform.removed.empty());
  EXPECT_TRUE(platform.wallpapers.empty() && platform.revealed.empty());
}

TEST_F(ShellActions, AResolvingFailureIsTheDeletesError) {
  // A NUL would cut the name short at the shell; resolving refuses it first.
  Json reply = engine().delete_image(std::string("a.jpg\0/b", 8));
  EXPECT_EQ(reply["status"], "error");
  EXPECT_TRUE(platform.trashed.empty() && platform.removed.empty());
}

TEST_F(ShellActions, TheWallpaperIsAskedForWithThePathAsReceivedAndAlwaysReportsSuccess) {
  const Paths paths{"", "sun.jpg", "./x/../sun.jpg", "/nowhere/at all.png"};
  for (const std::string& path : paths) {
    EXPECT_EQ(engine().set_as_wallpaper(path), result("ok", kWallpaper)) << path;
  }
  EXPECT_EQ(platform.wallpapers, paths);
}

TEST_F(ShellActions, RevealNormalisesThePathOnItsTextInTheHostsStyle) {
  const struct {
    PathStyle style;
    std::string path, shown;
  } cases[] = {
      {PathStyle::windows, "C:/Photos/./trip/../a.jpg", "C:\\Photos\\a.jpg"},
      {PathStyle::windows, "", "."},
      {PathStyle::windows, "C:\\..\\a.jpg", "C:\\a.jpg"},
      {PathStyle::windows, "..\\x\\..\\..\\a.jpg", "..\\..\\a.jpg"},
      {PathStyle::windows, "\\\\server\\share\\\\x\\..\\y\\", "\\\\server\\share\\y"},
      {PathStyle::windows, "D:\\My Photos\\a b.jpg", "D:\\My Photos\\a b.jpg"},
      {PathStyle::windows, "C:\\", "C:\\"},
      {PathStyle::posix, "/p/./q/../a b.jpg", "/p/a b.jpg"},
      {PathStyle::posix, "//p//q/", "/p/q"},
      {PathStyle::posix, "../x", "../x"},
      {PathStyle::posix, "/../x", "/x"},
      {PathStyle::posix, "./", "."},
  };
  for (const auto& c : cases) {
    platform.path_style = c.style;
    platform.revealed.clear();
    engine_reset();
    Json reply = engine().show_in_explorer(c.path);
    EXPECT_EQ(reply_json_text(reply), "{\"status\": \"ok\"}");
    EXPECT_EQ(platform.revealed, Paths{c.shown}) << c.path;
  }
}

// The three routes over loopback HTTP.
class ShellRoutes : public ::testing::Test {
 protected:
  ShellRoutes() {
    platform.program_dir = program.str();
    platform.cwd = work.str();
    platform.env["HOME"] = work.str();
    served = std::make_unique<ServedApp>(platform, program.str());
  }
  RawReply post(const std::string& target, const std::string& body,
                const std::string& type = "application/json") {
    return served->server.request("POST", target, body, type);
  }

  TempDir program, work;
  FakePlatform platform;
  std::unique_ptr<ServedApp> served;
};

TEST_F(ShellRoutes, WithNoBodyEachRouteHandsOnTheEmptyPath) {
  platform.failing_removals[""] = "No such file or directory: ''";
  const struct {
    std::string target, reply;
  } cases[] = {
      {"/api/delete", "{\"status\": \"error\", \"message\": \"No such file or directory: ''\"}"},
      {"/api/wallpaper",
       "{\"status\": \"ok\", \"message\": \"Masa\\u00fcst\\u00fc arka plan\\u0131 olarak ayarland\\u0131!\"}"},
      {"/api/show-in-explorer", "{\"status\": \"ok\"}"},
  };
  for (const auto& c : cases) {
    for (const std::string& body : {std::string(), std::string("{}"), std::string("null")}) {
      RawReply r = post(c.target, body);
      ASSERT_EQ(r.status, 200) << c.target;
      EXPECT_EQ(r.headers["content-type"], "application/json");
      EXPECT_EQ(r.body, c.reply) << c.target << " " << body;
    }
  }
  // A JSON text sent as plain text is no body at all.
  EXPECT_EQ(post("/api/wallpaper", "{\"path\": \"a.jpg\"}", "text/plain").status, 200);
  EXPECT_TRUE(platform.trashed.empty());
  EXPECT_EQ(platform.removed, Paths(3, ""));
  EXPECT_EQ(platform.wallpapers, Paths(4, ""));
  EXPECT_EQ(platform.revealed, Paths(3, "."));
}

TEST_F(ShellRoutes, TheBodysPathGoesThroughAndAPathThatIsNotTextIsAnError) {
  EXPECT_EQ(post("/api/delete", Json{{"path", "a b.jpg"}}.dump()).body,
            "{\"status\": \"ok\", \"message\": \"Geri D\\u00f6n\\u00fc\\u015f\\u00fcm Kutusuna "
            "ta\\u015f\\u0131nd\\u0131.\"}");
  EXPECT_EQ(post("/api/show-in-explorer", Json{{"path", "x/./y/../a b.jpg"}}.dump()).body,
            "{\"status\": \"ok\"}");
  EXPECT_EQ(platform.trashed, Paths{"a b.jpg"});
  EXPECT_EQ(platform.revealed,
            Paths{platform.style() == PathStyle::windows ? "x\\a b.jpg" : "x/a b.jpg"});
  for (const char* target : {"/api/delete", "/api/wallpaper", "/api/show-in-explorer"}) {
    for (const Json& path : {Json(7), Json(nullptr), Json::array({1}), Json{{"a", 1}}}) {
      RawReply r = post(target, Json{{"path", path}}.dump());
      ASSERT_EQ(r.status, 200) << target << " " << path;
      EXPECT_EQ(Json::parse(r.body),
                result("error", std::string("the path is not text but ") + path.type_name()));
    }
  }
  EXPECT_EQ(platform.trashed.size(), 1u);
  EXPECT_TRUE(platform.removed.empty() && platform.wallpapers.empty());
  EXPECT_EQ(platform.revealed.size(), 1u);
}

TEST_F(ShellRoutes, TheyArePostOnly) {
  for (const char* target : {"/api/delete", "/api/wallpaper", "/api/show-in-explorer"}) {
    RawReply r = served->server.request("GET", target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(served->server.request("PUT", target).status, 405);
  }
  EXPECT_TRUE(platform.trashed.empty() && platform.removed.empty());
  EXPECT_TRUE(platform.wallpapers.empty() && platform.revealed.empty());
}

}  // namespace
}  // namespace mirval
