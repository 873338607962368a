// Delete, wallpaper and reveal against the recording platform: what the
// engine hands the shell, in what form, what it answers for each outcome
// (a place without a trash among them), which paths are never deleted, how
// often a file manager is asked, and the three routes over HTTP.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "json/json_text.h"
#include "support/clock_control.h"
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

// Drives the engine's delete, wallpaper and reveal actions and checks both sides of each: the JSON
// reply, and the paths that FakePlatform recorded as handed to the shell. A test first sets up the
// platform's folders and failure tables, then acts. The recorded lists grow through a test unless
// it clears them, so later expectations include earlier calls. ShellActions and ShellReveals call
// an engine directly, while ShellRoutes sends the same actions as HTTP requests to a served app.
const std::string kTrashed = "Geri Dönüşüm Kutusuna taşındı.";
// "The file was deleted": the reply when a file is gone for good, kept distinct from the one for a
// move to the trash.
const std::string kRemoved = "Dosya silindi.";
// "There is no trash in this place; the file was not deleted."
const std::string kNoTrash = "Bu konumda çöp kutusu yok; dosya silinmedi.";
const std::string kWallpaper = "Masaüstü arka planı olarak ayarlandı!";

// ordered_json keeps keys in the order of insertion, so status comes before message, as in the
// serialised replies.
Json result(const std::string& status, const std::string& message) {
  return Json{{"status", status}, {"message", message}};
}

class ShellActions : public EngineTest {
 protected:
  // The home folder by the host's own variable (HOME stands in on Linux alone).
  ShellActions() {
    platform.env[platform.style() == PathStyle::windows ? "USERPROFILE" : "HOME"] = home.str();
  }
  // A temporary folder plays the user's home, so the tests on protected folders do not touch the
  // real one.
  TempDir home;
};

TEST_F(ShellActions, DeleteHandsThePathToTheTrashAsReceived) {
  work.write("a.jpg", "x");
  // Relative, unnormalised, missing: the trash gets each as it came.
  const Paths paths{"a.jpg", "./sub/../a.jpg", work.sub("a.jpg"), "missing/b.png", "album"};
  // Folders go to the trash in the same way as files.
  work.mkdir("album");
  for (const std::string& path : paths) {
    EXPECT_EQ(engine().delete_image(path), result("ok", kTrashed)) << path;
  }
  // Compares text and order, so a path made absolute or shortened on the way, such as
  // "./sub/../a.jpg" to "a.jpg", would fail here.
  EXPECT_EQ(platform.trashed, paths);
  EXPECT_TRUE(platform.removed.empty());
}

// A trash that exists but fails is not the same as having none: the reply carries the trash's own
// text and no "reason" key, and the file is not removed instead.
TEST_F(ShellActions, WhereTheTrashFailsNothingIsRemovedAndTheTrashsTextIsTheReply) {
  platform.failing_trash = {{"a.jpg", "Permission denied: 'a.jpg'"}, {"album", "no trash for you"}};
  EXPECT_EQ(engine().delete_image("a.jpg"), result("error", "Permission denied: 'a.jpg'"));
  EXPECT_EQ(engine().delete_image("album"), result("error", "no trash for you"));
  EXPECT_EQ(platform.trashed, (Paths{"a.jpg", "album"}));
  EXPECT_TRUE(platform.removed.empty());
}

TEST_F(ShellActions, WithoutATrashNothingIsDeletedUntilTheDeleteSaysPermanent) {
  // These texts do not reach the reply; the engine answers with its own message for a place
  // without a trash.
  platform.without_trash = {{"a.jpg", "Trashing on system internal mounts is not supported"},
                            {"b.jpg", "no trash"}};
  platform.failing_removals = {{"b.jpg", "Permission denied: 'b.jpg'"}};
  // The "reason" key lets a client recognise this case without comparing the message text.
  const Json no_trash{{"status", "error"}, {"message", kNoTrash}, {"reason", "no-trash"}};
  // Only the JSON boolean true deletes for good; every other value asks the
  // trash again, which still cannot take it.
  for (const Json& permanent : {Json(false), Json(nullptr), Json(1), Json("true"),
                                Json::array({true}), Json{{"permanent", true}}}) {
    EXPECT_EQ(engine().delete_image("a.jpg", permanent), no_trash) << permanent;
  }
  EXPECT_EQ(reply_json_text(engine().delete_image("a.jpg")),
            "{\"status\": \"error\", \"message\": \"Bu konumda \\u00e7\\u00f6p kutusu yok; dosya "
            "silinmedi.\", \"reason\": \"no-trash\"}");
  EXPECT_TRUE(platform.removed.empty());
  // Six values in the loop and one call without the argument make seven attempts.
  EXPECT_EQ(platform.trashed, Paths(7, "a.jpg"));

  // Told to, the file goes for good, without asking the trash again.
  EXPECT_EQ(engine().delete_image("a.jpg", true), result("ok", kRemoved));
  EXPECT_EQ(engine().delete_image("b.jpg", true), result("error", "Permission denied: 'b.jpg'"));
  // The list records attempts, so b.jpg is in it although its removal failed.
  EXPECT_EQ(platform.removed, (Paths{"a.jpg", "b.jpg"}));
  // Still seven: the two permanent deletes did not ask the trash.
  EXPECT_EQ(platform.trashed, Paths(7, "a.jpg"));
  // A file that could go to the trash still goes for good when told to.
  EXPECT_EQ(engine().delete_image("c.jpg", true), result("ok", kRemoved));
  EXPECT_EQ(platform.removed.back(), "c.jpg");
}

TEST_F(ShellActions, AShellThatDeletedForGoodInsteadSaysTheFileIsDeleted) {
  // Here the trash call succeeds but reports that the file was removed outright, and the reply has
  // to say so.
  platform.trash_removes = {"a.jpg"};
  EXPECT_EQ(engine().delete_image("a.jpg"), result("ok", kRemoved));
  EXPECT_TRUE(platform.removed.empty()) << "the shell's own doing, not a removal of ours";
}

TEST_F(ShellActions, FoldersTheProgramOrTheUserStandsInAreNeverDeleted) {
  const std::string inside = work.mkdir("inside");
  // Standing one level below work makes work, and "..", a parent of the current folder.
  platform.cwd = inside;
  const std::string parent_of_home = home.path().parent_path().string();
  TempDir links, cache;
  const std::string thumbnails = cache.mkdir("thumbnails");
  // Registers a folder outside the program, home and current folders, so its refusal below can
  // come only from this call.
  engine().add_own_folder(thumbnails);
  // Where the host cannot make links, the link's case alone is left out.
  const bool linked = testing::make_symlink(home.path(), links.path() / "to-home", true);
  Paths refused{".",
                "..",
                "./",
                inside,
                inside + "/",
                work.str(),
                program.str(),
                home.str(),
                parent_of_home,
                "/",
                "../../../../../../..",
                home.str() + "/x/..",
                thumbnails,
                cache.str()};
  // The link's own name is harmless; it is refused because it resolves to the home folder.
  if (linked) refused.push_back(links.sub("to-home"));
  for (const std::string& path : refused) {
    // The permanent flag must not open a way around the refusal.
    for (const Json& permanent : {Json(false), Json(true)}) {
      Json reply = engine().delete_image(path, permanent);
      EXPECT_EQ(reply["status"], "error") << path;
      // The message quotes the path as it was sent, not in its resolved form.
      EXPECT_NE(reply["message"].get<std::string>().find("'" + path + "'"), std::string::npos)
          << reply;
    }
  }
  EXPECT_TRUE(platform.trashed.empty());
  EXPECT_TRUE(platform.removed.empty());

  // Beside them, and below them, everything goes to the trash as usual.
  const Paths allowed{work.mkdir("album"), "photo.jpg", home.mkdir("Pictures"), links.str(),
                      cache.write("thumbnails/normal/x.png", "")};
  // Protection covers a folder and those that contain it, not what lies inside: the file below
  // thumbnails may go although thumbnails may not. The folder holding the link to home may go too,
  // as it does not itself contain home.
  for (const std::string& path : allowed) {
    EXPECT_EQ(engine().delete_image(path), result("ok", kTrashed)) << path;
  }
  // An exact match also shows that none of the refused paths reached the trash.
  EXPECT_EQ(platform.trashed, allowed);
}

TEST_F(ShellActions, TheSettingsFolderIsTheProgramsOwn) {
  // Settings in the user's folder (the program folder counts anyway): that
  // folder, and the one holding it, are refused.
  TempDir user;
  const std::string settings = user.sub("cfg/mirval");
  platform.user_config_dir = settings;
  // Makes the engine choose the user's folder for its settings, so this has to be set before the
  // engine is first asked for.
  platform.read_only_folders = {program.str()};
  // If the settings lived elsewhere, the refusals below would prove nothing, so the test stops
  // here.
  ASSERT_EQ(engine().config_file(), user.sub("cfg/mirval/config.json"));
  for (const std::string& path : {settings, user.sub("cfg")}) {
    EXPECT_EQ(engine().delete_image(path)["status"], "error") << path;
  }
  EXPECT_TRUE(platform.trashed.empty());
  // A sibling of the settings folder neither is it nor contains it.
  EXPECT_EQ(engine().delete_image(user.sub("cfg/other"))["status"], "ok");
}

// The empty path is not taken to mean the current folder, which would be refused as protected. It
// reaches the trash or the removal unchanged, and the error comes from there.
TEST_F(ShellActions, TheEmptyPathFailsInTheTrashAndInTheRemoval) {
  platform.failing_removals[""] = "No such file or directory: ''";
  EXPECT_EQ(engine().delete_image(""), result("error", "No file named: ''"));
  EXPECT_EQ(engine().delete_image("", true), result("error", "No such file or directory: ''"));
  EXPECT_EQ(platform.trashed, Paths{""});
  EXPECT_EQ(platform.removed, Paths{""});
}

TEST_F(ShellActions, APathThatIsNotTextIsAnErrorOfEveryAction) {
  const struct {
    Json path;
    std::string type;
  } cases[] = {{12, "number"},
               {nullptr, "null"},
               {Json::array({"a.jpg"}), "array"},
               {Json{{"path", "a.jpg"}}, "object"},
               {true, "boolean"},
               {1.5, "number"}};
  // All three actions check the type before they call the platform and name it in the same words;
  // 12 and 1.5 are both "number".
  for (const auto& c : cases) {
    const Json expected = result("error", "the path is not text but " + c.type);
    EXPECT_EQ(engine().delete_image(c.path), expected);
    EXPECT_EQ(engine().set_as_wallpaper(c.path), expected);
    EXPECT_EQ(engine().show_in_explorer(c.path), expected);
  }
  EXPECT_TRUE(platform.trashed.empty() && platform.removed.empty());
  EXPECT_TRUE(platform.wallpapers.empty() && platform.revealed.empty());
}

// The explicit length of 8 (five characters, the NUL, then "/b") keeps the whole name; without it
// the string would end at "a.jpg" and be an ordinary deletable path.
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
  // Unlike reveal, wallpaper does not normalise: "./x/../sun.jpg" and even the empty path arrive
  // unchanged.
  EXPECT_EQ(platform.wallpapers, paths);
}

// Works on the text alone, so the Windows rows run on any host. In "..\x\..\..\a.jpg" the x
// cancels with the ".." after it, while the other two have nothing to cancel and stay, giving
// "..\..\a.jpg". Directly below a root ".." is dropped, a server and share count as a root, and a
// path with nothing left becomes ".".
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
    // Each row needs an engine that has the new style and has not revealed anything yet; otherwise
    // the limit of one reveal a second could swallow the row.
    engine_reset();
    Json reply = engine().show_in_explorer(c.path);
    EXPECT_EQ(reply_json_text(reply), "{\"status\": \"ok\"}");
    EXPECT_EQ(platform.revealed, Paths{c.shown}) << c.path;
  }
}

TEST(ShellReveals, AFileManagerIsAskedAtMostOnceASecond) {
  FakePlatform platform;
  // Time moves only through advance(), which makes the limit testable to the millisecond. Platform
  // and clock are declared before the engine and so outlive it.
  testing::ManualClock clock;
  TempDir program;
  MirvalEngine engine(Services{.platform = platform, .clock = clock.function()}, program.str());
  // Every reveal of a storm is answered; only the first reaches the shell.
  for (const char* path : {"a.jpg", "b.jpg", "c.jpg", "a.jpg"}) {
    EXPECT_EQ(reply_json_text(engine.show_in_explorer(path)), "{\"status\": \"ok\"}") << path;
  }
  EXPECT_EQ(platform.revealed, Paths{"a.jpg"});
  clock.advance(std::chrono::milliseconds(999));
  engine.show_in_explorer("d.jpg");
  // At 999 ms d.jpg is answered but dropped, not kept for later.
  EXPECT_EQ(platform.revealed, Paths{"a.jpg"});
  clock.advance(std::chrono::milliseconds(1));
  engine.show_in_explorer("e.jpg");
  engine.show_in_explorer("f.jpg");
  // At exactly 1000 ms after a.jpg the next reveal passes. The dropped d.jpg did not restart the
  // interval, or e.jpg, 1 ms later, would have been dropped too.
  EXPECT_EQ(platform.revealed, (Paths{"a.jpg", "e.jpg"}));
  // A path that is not text is refused before it could count as a reveal.
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(engine.show_in_explorer(7)["status"], "error");
  engine.show_in_explorer("g.jpg");
  // No time passes between the two calls, so g.jpg gets through only because the refused 7 did not
  // use up the interval.
  EXPECT_EQ(platform.revealed.back(), "g.jpg");
}

// The three routes over loopback HTTP.
class ShellRoutes : public ::testing::Test {
 protected:
  ShellRoutes() {
    platform.program_dir = program.str();
    platform.cwd = work.str();
    platform.env["HOME"] = work.str();
    // Comes last, once the platform's folders are set, so that the app starts with them.
    served = std::make_unique<ServedApp>(platform, program.str());
  }
  RawReply post(const std::string& target, const std::string& body,
                const std::string& type = "application/json") {
    return served->server.request("POST", target, body, type);
  }

  TempDir program, work;
  FakePlatform platform;
  // Declared last and therefore destroyed first, while the platform and folders that the app uses
  // still exist.
  std::unique_ptr<ServedApp> served;
};

TEST_F(ShellRoutes, WithNoBodyEachRouteHandsOnTheEmptyPath) {
  const struct {
    std::string target, reply;
  } cases[] = {
      {"/api/delete", "{\"status\": \"error\", \"message\": \"No file named: ''\"}"},
      {"/api/wallpaper",
       "{\"status\": \"ok\", \"message\": \"Masa\\u00fcst\\u00fc arka plan\\u0131 olarak "
       "ayarland\\u0131!\"}"},
      {"/api/show-in-explorer", "{\"status\": \"ok\"}"},
  };
  for (const auto& c : cases) {
    // No body, an empty object and a JSON null all count as a request without a path.
    for (const std::string& body : {std::string(), std::string("{}"), std::string("null")}) {
      RawReply r = post(c.target, body);
      ASSERT_EQ(r.status, 200) << c.target;
      EXPECT_EQ(r.headers["content-type"], "application/json");
      EXPECT_EQ(r.body, c.reply) << c.target << " " << body;
      served->clock.advance(std::chrono::seconds(1));  // a reveal a second
    }
  }
  // A JSON text sent as plain text is no body at all.
  EXPECT_EQ(post("/api/wallpaper", "{\"path\": \"a.jpg\"}", "text/plain").status, 200);
  // Three bodies went to each route, and the plain text request adds a fourth wallpaper. Reveal
  // shows "." because it normalises the empty path.
  EXPECT_EQ(platform.trashed, Paths(3, ""));
  EXPECT_TRUE(platform.removed.empty());
  EXPECT_EQ(platform.wallpapers, Paths(4, ""));
  EXPECT_EQ(platform.revealed, Paths(3, "."));
}

TEST_F(ShellRoutes, DeleteAnswersNoTrashAndDeletesForGoodOnlyWhenTold) {
  platform.without_trash = {{"a.jpg", "no trash here"}};
  RawReply first = post("/api/delete", Json{{"path", "a.jpg"}}.dump());
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(Json::parse(first.body),
            (Json{{"status", "error"}, {"message", kNoTrash}, {"reason", "no-trash"}}));
  EXPECT_TRUE(platform.removed.empty());
  RawReply second = post("/api/delete", Json{{"path", "a.jpg"}, {"permanent", true}}.dump());
  EXPECT_EQ(Json::parse(second.body), result("ok", kRemoved));
  EXPECT_EQ(platform.removed, Paths{"a.jpg"});
  // One entry after two deletes: the permanent one went straight to the removal.
  EXPECT_EQ(platform.trashed, Paths{"a.jpg"});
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
    // A null given as the path is an error, whereas a null body, which has no path at all, stands
    // for the empty path.
    for (const Json& path : {Json(7), Json(nullptr), Json::array({1}), Json{{"a", 1}}}) {
      RawReply r = post(target, Json{{"path", path}}.dump());
      ASSERT_EQ(r.status, 200) << target << " " << path;
      EXPECT_EQ(Json::parse(r.body),
                result("error", std::string("the path is not text but ") + path.type_name()));
    }
  }
  // The single entries are those of the two valid requests above; none of the twelve bad ones
  // reached the platform.
  EXPECT_EQ(platform.trashed.size(), 1u);
  EXPECT_TRUE(platform.removed.empty() && platform.wallpapers.empty());
  EXPECT_EQ(platform.revealed.size(), 1u);
}

TEST_F(ShellRoutes, TheyArePostOnly) {
  for (const char* target : {"/api/delete", "/api/wallpaper", "/api/show-in-explorer"}) {
    RawReply r = served->server.request("GET", target);
    // GET is answered with 200 and an empty body while PUT gets 405; what matters for both is that
    // no action runs, as the empty lists below confirm.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(served->server.request("PUT", target).status, 405);
  }
  EXPECT_TRUE(platform.trashed.empty() && platform.removed.empty());
  EXPECT_TRUE(platform.wallpapers.empty() && platform.revealed.empty());
}

}  // namespace
}  // namespace mirval
