// Route matching and the service's own replies, without sockets.

#include <gtest/gtest.h>

#include "service/router.h"

namespace mirval {
namespace {

// Dispatches hand-made requests through a small route table and checks which route answers. Each
// handler that returns puts its own name in the body through named(), which leaves the status at
// its default, so the body identifies the route chosen. go() fills in only the method and path,
// and a new table is built for each test.
Response named(const std::string& text) {
  Response r;
  r.body = text;
  return r;
}

Router sample_table() {
  return Router({
      {"/", {"GET"}, [](const Request&) { return named("index"); }},
      {kCatchAllPattern,
       {"GET"},
       [](const Request& r) { return named("file:" + catch_all_filename(r)); }},
      {"/api/load-folder", {"GET", "POST"}, [](const Request&) { return named("load"); }},
      {"/api/rotate", {"POST"}, [](const Request&) { return named("rotate"); }},
      {"/api/boom", {"GET"}, [](const Request&) -> Response { throw std::runtime_error("x"); }},
  });
}

Response go(const Router& app, const std::string& method, const std::string& path) {
  Request r;
  r.method = method;
  r.path = path;
  return app.dispatch(r);
}

// Method and path decide together. HEAD is served by the GET handler, and dispatch still returns
// its body. A trailing slash or different letter case makes another path, which the catch-all
// takes.
TEST(Router, ExactRoutesWinOverTheCatchAll) {
  Router app = sample_table();
  struct Case {
    std::string method, path;
    unsigned status;
    std::string body;
  } cases[] = {
      {"GET", "/", 200, "index"},
      {"HEAD", "/", 200, "index"},
      {"GET", "/api/load-folder", 200, "load"},
      {"POST", "/api/load-folder", 200, "load"},
      {"HEAD", "/api/load-folder", 200, "load"},
      {"GET", "/api/rotate", 200, "file:api/rotate"},  // POST-only path: the catch-all takes a GET
      {"GET", "/api/load-folder/", 200, "file:api/load-folder/"},
      {"GET", "/API/LOAD-FOLDER", 200, "file:API/LOAD-FOLDER"},
      {"GET", "/css/site.css", 200, "file:css/site.css"},
      {"POST", "/api/rotate", 200, "rotate"},
  };
  for (const auto& c : cases) {
    Response r = go(app, c.method, c.path);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(r.body, c.body) << c.method << " " << c.path;
  }
}

// Allow gathers the methods of every route that matches the path, with HEAD added beside GET. For
// PUT /api/rotate the exact route gives POST and the catch-all gives GET, hence "GET, HEAD, POST".
TEST(Router, WrongMethodGets405WithAllow) {
  Router app = sample_table();
  struct Case {
    std::string method, path, allow;
  } cases[] = {
      {"POST", "/", "GET, HEAD"},
      {"PUT", "/", "GET, HEAD"},
      {"POST", "/index.html", "GET, HEAD"},
      {"DELETE", "/api/load-folder", "GET, HEAD, POST"},
      {"PUT", "/api/rotate", "GET, HEAD, POST"},
  };
  for (const auto& c : cases) {
    Response r = go(app, c.method, c.path);
    EXPECT_EQ(r.status, 405u) << c.method << " " << c.path;
    // Stops the test here if the count is wrong, since headers[0] is read next.
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0].first, "Allow");
    EXPECT_EQ(r.headers[0].second, c.allow) << c.method << " " << c.path;
  }
}

TEST(Router, AFailureInAHandlerIs500AndTheTableGoesOn) {
  Router app = sample_table();
  EXPECT_EQ(go(app, "GET", "/api/boom").status, 500u);
  EXPECT_EQ(go(app, "GET", "/").body, "index");
}

}  // namespace
}  // namespace mirval
