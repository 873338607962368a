// The three browsing routes over real loopback HTTP: how each reads its
// parameters, the reply's form, the 500 for what the engine lets through,
// and the 400 for a NUL in the query of any route.

#include <gtest/gtest.h>

#include <memory>

#include "engine/mirval_engine.h"
#include "json/json_text.h"
#include "support/clock_control.h"
#include "support/fake_platform.h"
#include "support/http_client.h"
#include "support/served_app.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakePlatform;
using testing::RawReply;
using testing::ServedApp;
using testing::set_modified_time;
using testing::TempDir;
using testing::url_encode;

std::vector<std::string> image_names(const RawReply& r) {
  std::vector<std::string> out;
  // The listing is const, so looking up "images" cannot add the key: a reply without it breaks
  // nlohmann's precondition. Callers that may get an error status check it first.
  const Json listing = Json::parse(r.body);
  for (const Json& e : listing["images"]) out.push_back(e["name"].get<std::string>());
  return out;
}

// Two folders hold the same three pictures, and the second has one more, so a listing's names tell
// both which folder was read and in what order. The first folder is also the current folder and
// the user's profile, which makes it the answer when a request names no path.
class BrowseHttp : public ::testing::Test {
 protected:
  BrowseHttp() {
    platform.program_dir = program.str();
    platform.cwd = a.str();
    platform.env["USERPROFILE"] = a.str();
    // In each folder the name, size and date orders all differ.
    for (TempDir* d : {&a, &b}) {
      // By name the order is a, b, c; by size, largest first, b, a, c; by date, newest first, b,
      // c, a.
      set_modified_time(d->write("b.jpg", "xxx"), 3000);
      set_modified_time(d->write("c.jpg", "x"), 2000);
      set_modified_time(d->write("a.jpg", "xx"), 1000);
    }
    // Empty and written just now, this file comes last by size and first by date.
    b.write("only-in-b.png", "");
    // Made last, once the platform has its folders and variables and the pictures are in place.
    served = std::make_unique<ServedApp>(platform, program.str());
  }

  RawReply json_request(const std::string& method, const std::string& target,
                        const std::string& body) {
    return served->server.request(method, target, body, "application/json");
  }

  // Members are destroyed in reverse order, so the served app goes before the platform and the
  // folders it works on.
  TempDir program, a, b;
  FakePlatform platform;
  std::unique_ptr<ServedApp> served;
};

using Names = std::vector<std::string>;

// A path in the query wins and the body is ignored, even when it names another folder. With a
// missing or empty query path, a body that is a non-empty object supplies both values, and the
// query's sort is dropped: "sort=name" with a body holding only a path lists by date. Of a
// repeated parameter the last value counts.
TEST_F(BrowseHttp, LoadFolderReadsTheQueryThenTheBody) {
  const std::string a_path = url_encode(a.str());
  const std::string b_body = Json{{"path", b.str()}}.dump();
  const struct {
    std::string method, target, body;
    Names images;
    std::string folder;
  } cases[] = {
      {"GET",
       "/api/load-folder?path=" + a_path + "&sort=name",
       b_body,
       {"a.jpg", "b.jpg", "c.jpg"},
       a.str()},
      // With no path in the query the body gives both, each with its default.
      {"GET",
       "/api/load-folder?sort=name",
       b_body,
       {"only-in-b.png", "b.jpg", "c.jpg", "a.jpg"},
       b.str()},
      {"POST",
       "/api/load-folder?sort=name",
       Json{{"path", b.str()}, {"sort", "size"}}.dump(),
       {"b.jpg", "a.jpg", "c.jpg", "only-in-b.png"},
       b.str()},
      {"GET",
       "/api/load-folder?path=&sort=size",
       b_body,
       {"only-in-b.png", "b.jpg", "c.jpg", "a.jpg"},
       b.str()},
      // An empty body object keeps the query: the empty path is the current folder.
      {"GET", "/api/load-folder?sort=name", "{}", {"a.jpg", "b.jpg", "c.jpg"}, a.str()},
      {"POST", "/api/load-folder", "", {"b.jpg", "c.jpg", "a.jpg"}, a.str()},
      {"GET",
       "/api/load-folder?path=" + a_path + "&sort=size&sort=name",
       "",
       {"a.jpg", "b.jpg", "c.jpg"},
       a.str()},
  };
  for (const auto& c : cases) {
    RawReply r = json_request(c.method, c.target, c.body);
    // Fatal, because the lines below parse the body as a listing.
    ASSERT_EQ(r.status, 200) << c.target << " " << c.body;
    EXPECT_EQ(r.headers["content-type"], "application/json");
    // The length counts bytes of the body as sent, after escaping.
    EXPECT_EQ(r.headers["content-length"], std::to_string(r.body.size()));
    EXPECT_EQ(image_names(r), c.images) << c.method << " " << c.target << " " << c.body;
    EXPECT_EQ(Json::parse(r.body)["folder"], c.folder);
  }
  // The body's sort is what the settings keep, as the order it gave: a
  // value the program does not know is kept as the date.
  json_request("POST", "/api/load-folder", Json{{"path", b.str()}, {"sort", "size"}}.dump());
  EXPECT_EQ(served->engine.config().at("sort_by"), "size");
  // A number is no sort order, yet the request is not refused: the setting falls back to "date",
  // replacing the "size" kept just before.
  json_request("POST", "/api/load-folder", Json{{"path", b.str()}, {"sort", 12}}.dump());
  EXPECT_EQ(served->engine.config().at("sort_by"), "date");
}

TEST_F(BrowseHttp, TurkishPathsTravelAsUtf8AndComeBackEscaped) {
  // The folder name goes out percent-encoded from its UTF-8 bytes, and the reply must name the
  // same folder.
  const std::string folder = a.mkdir("Ağaç");
  a.write("Ağaç/Şule.jpg", "x");
  RawReply r = served->server.request("GET", "/api/load-folder?path=" + url_encode(folder));
  ASSERT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("\"name\": \"\\u015eule.jpg\""), std::string::npos) << r.body;
  // The loop variable is unsigned because a plain char may be signed; bytes from 0x80 up would
  // then be negative and pass the check.
  for (unsigned char c : r.body) EXPECT_LT(c, 0x80);
  EXPECT_EQ(Json::parse(r.body)["folder"], folder);

  RawReply missing =
      served->server.request("GET", "/api/load-folder?path=" + url_encode(a.sub("Yok")));
  // A missing folder still gets a full listing form, with the error first and both lists empty.
  // The path goes through reply_json_text so that its own escapes, such as a Windows backslash,
  // match the reply's.
  EXPECT_EQ(missing.body, "{\"error\": \"Klas\\u00f6r bulunamad\\u0131\", \"folder\": " +
                              reply_json_text(Json(a.sub("Yok"))) +
                              ", \"images\": [], \"subdirs\": []}");
}

TEST_F(BrowseHttp, WhatTheListingLetsThroughIsA500AndTheServiceGoesOn) {
  // The first three bodies have a path that is not text; the last is not an object at all.
  for (const std::string& body : {std::string(R"({"path": null})"), std::string(R"({"path": 5})"),
                                  std::string(R"({"path": ["x"]})"), std::string(R"(["x"])")}) {
    EXPECT_EQ(json_request("POST", "/api/load-folder", body).status, 500) << body;
  }
  // A NUL from a JSON body still reaches the listing, which cannot resolve it.
  EXPECT_EQ(json_request("POST", "/api/load-folder", R"({"path": "a\u0000b"})").status, 500);
  // The same served app answers again, so the failures above did not stop it.
  EXPECT_EQ(served->server.request("GET", "/api/load-folder").status, 200);
}

TEST_F(BrowseHttp, ANulInAnyQueryValueIsABadRequest) {
  // The NUL is tried in a path, a sort, a size and even a parameter's name, on the listing,
  // details, stream and thumbnail routes. The second target has an empty path, so the refusal does
  // not depend on the path being used.
  for (const std::string& target :
       {std::string("/api/load-folder?path=a%00b"),
        std::string("/api/load-folder?path=&sort=name%00"), std::string("/api/subdirs?path=%00"),
        std::string("/api/get-details?path=x.jpg%00.png"),
        std::string("/image-stream?path=a.jpg%00"),
        std::string("/thumbnail?path=a.jpg&size=256%00"),
        std::string("/api/load-folder?pa%00th=x")}) {
    RawReply r = served->server.request("GET", target);
    EXPECT_EQ(r.status, 400) << target;
  }
  // The listing's settings were never touched, and the service goes on.
  EXPECT_EQ(served->engine.config().at("last_folder"), "");
  // %25 is a percent sign, so this decodes to the plain text "a%00b". Decoding twice would make a
  // NUL of it and wrongly answer 400.
  EXPECT_EQ(served->server.request("GET", "/api/load-folder?path=a%2500b").status, 200);
}

TEST_F(BrowseHttp, SubdirsReadsOnlyTheQuery) {
  // Of these, only Sub may be listed: a dot folder is left out, and Other would appear only if the
  // body's path were used.
  a.mkdir("Sub");
  a.mkdir(".hidden");
  b.mkdir("Other");
  const struct {
    std::string target, body;
  } cases[] = {
      {"/api/subdirs", ""},
      {"/api/subdirs?path=", Json{{"path", b.str()}}.dump()},  // never from a body
      {"/api/subdirs?path=" + url_encode(a.str()), ""},
  };
  const std::string expected =
      R"([{"name": "Sub", "path": )" + reply_json_text(Json(a.sub("Sub"))) + "}]";
  for (const auto& c : cases) {
    RawReply r = json_request("GET", c.target, c.body);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "application/json");
    EXPECT_EQ(r.body, expected) << c.target;
  }
  // A missing path, a file and a folder with no subfolders give the same empty list, not an error.
  for (const std::string& path : {a.sub("missing"), a.sub("a.jpg"), a.sub("Sub")}) {
    EXPECT_EQ(served->server.request("GET", "/api/subdirs?path=" + url_encode(path)).body, "[]")
        << path;
  }
}

TEST_F(BrowseHttp, SystemTreeIgnoresItsQuery) {
  a.mkdir("Pictures");
  platform.drive_list = {{"Yerel Disk (/)", "/", "/"}};
  // Only Pictures exists under the profile, so quick access has that one entry. The raw strings
  // need the delimiter j because the drive's name ends in a bracket followed by a quote, which
  // would close a plain one.
  const std::string expected =
      R"j({"quickAccess": [{"id": "pictures", "name": "Resimlerim", "icon": "camera", "path": )j" +
      reply_json_text(Json(a.sub("Pictures"))) +
      R"j(}], "drives": [{"name": "Yerel Disk (/)", "path": "/", "letter": "/"}]})j";
  for (const char* target : {"/api/system-tree", "/api/system-tree?path=/x&sort=name"}) {
    RawReply r = served->server.request("GET", target);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "application/json");
    EXPECT_EQ(r.body, expected) << target;
  }
  // Without a user folder the tree cannot be built, and the route answers 500 rather than a
  // partial tree.
  platform.env.clear();  // no user folder at all
  EXPECT_EQ(served->server.request("GET", "/api/system-tree").status, 500);
  EXPECT_EQ(served->server.request("POST", "/api/system-tree").status, 405);
}

}  // namespace
}  // namespace mirval
