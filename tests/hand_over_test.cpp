// A later launch hands its argument to the running program over loopback:
// the running program takes it for the first folder and file and opens a
// window the way the launch did, one a second however many ask; anything
// else on the port is no hand-over.

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "routes/api_handlers.h"
#include "shell/app.h"
#include "shell/hand_over.h"
#include "support/fake_platform.h"
#include "support/served_app.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::FakePlatform;
using testing::ServedApp;
using testing::TempDir;

class HandOver : public ::testing::Test {
 protected:
  HandOver() {
    running.program_dir = program.str();
    running.cwd = program.str();
    later.cwd = work.str();
    work.write("photos/b.jpg", "x");
  }
  nlohmann::json initial_folder(ServedApp& app) {
    return nlohmann::json::parse(app.server.request("GET", "/api/initial-folder").body);
  }

  TempDir program, work;
  FakePlatform running, later;
};

TEST_F(HandOver, ALaterLaunchsFileOpensInABrowserWindowOfTheRunningProgram) {
  running.browsers = {work.write("browser", "")};
  ServedApp app(running, program.str());
  later.args = {"photos/b.jpg"};  // relative to the later launch's folder
  EXPECT_TRUE(hand_over_to_running_program(later, app.server.port()));
  ASSERT_EQ(running.started.size(), 1u);
  EXPECT_EQ(running.started[0].arguments.front(), "--app=" + root_address());
  nlohmann::json first = initial_folder(app);
  EXPECT_EQ(first["folder"], work.sub("photos"));
  EXPECT_EQ(first["file"], work.sub("photos/b.jpg"));

  // A launch without an argument, a second later, opens a window and keeps
  // the file.
  app.clock.advance(std::chrono::seconds(1));
  later.args.clear();
  EXPECT_TRUE(hand_over_to_running_program(later, app.server.port()));
  EXPECT_EQ(running.started.size(), 2u);
  EXPECT_EQ(initial_folder(app)["file"], work.sub("photos/b.jpg"));
}

TEST_F(HandOver, LaunchesWithinOneSecondShareOneWindow) {
  running.browsers = {work.write("browser", "")};
  ServedApp app(running, program.str());
  const std::string body = nlohmann::json{{"path", work.sub("photos/b.jpg")}}.dump();
  auto post = [&] {
    return app.server.request("POST", kOpenWindowPath, body, "application/json").body;
  };
  // A storm of requests: one browser started, every request answered as
  // that start was, and the argument of each taken.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(post(), "{\"status\": \"ok\"}") << i;
  EXPECT_EQ(running.started.size(), 1u);
  EXPECT_EQ(initial_folder(app)["file"], work.sub("photos/b.jpg"));
  app.clock.advance(std::chrono::milliseconds(999));
  post();
  EXPECT_EQ(running.started.size(), 1u) << "still within the second of the first start";
  app.clock.advance(std::chrono::milliseconds(1));
  post();
  post();
  EXPECT_EQ(running.started.size(), 2u);

  // A start that failed is the answer of the requests that join it.
  running.browsers.clear();
  app.clock.advance(std::chrono::seconds(1));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nlohmann::json::parse(post())["status"], "error") << i;
  }
  EXPECT_EQ(running.started.size(), 2u);
}

TEST_F(HandOver, AWebViewProgramOpensAnotherWebViewWindow) {
  running.web_view_running = true;
  ServedApp app(running, program.str());
  later.args = {work.sub("photos")};
  EXPECT_TRUE(hand_over_to_running_program(later, app.server.port()));
  ASSERT_EQ(running.web_views.size(), 1u);
  EXPECT_EQ(running.web_views[0].url, root_address());
  EXPECT_EQ(running.web_views[0].width, kWindowWidth);
  nlohmann::json first = initial_folder(app);
  EXPECT_EQ(first["folder"], work.sub("photos"));
  EXPECT_FALSE(first.contains("file")) << "a folder names no file";
}

TEST_F(HandOver, NoHandOverWithoutAWindowOrWithoutTheProgram) {
  {
    ServedApp app(running, program.str());  // no browser, no web-view loop
    later.args = {work.sub("photos/b.jpg")};
    EXPECT_FALSE(hand_over_to_running_program(later, app.server.port()));
    EXPECT_EQ(initial_folder(app)["file"], work.sub("photos/b.jpg"))
        << "the argument is taken all the same";
  }
  // Something else on the port: a service without the route.
  Router other({{"/", {"GET"}, [](const Request&) { return text_reply(200, "other"); }}});
  unsigned short port = 0;
  {
    testing::TestServer server(other);
    port = server.port();
    EXPECT_FALSE(hand_over_to_running_program(later, port));
  }
  EXPECT_FALSE(hand_over_to_running_program(later, port)) << "nothing listening";
}

TEST_F(HandOver, TheRouteIsRefusedToOtherSites) {
  running.browsers = {work.write("browser", "")};
  ServedApp app(running, program.str());
  const std::string body = R"({"path": ")" + work.sub("photos/b.jpg") + R"("})";
  testing::RawReply refused = app.server.request("POST", kOpenWindowPath, body, "application/json",
                                                 "Origin: http://example.com\r\n");
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(running.started.empty());
  EXPECT_FALSE(initial_folder(app).contains("file"));
  EXPECT_EQ(app.server.request("GET", kOpenWindowPath).body, "") << "no GET route: the empty reply";
}

}  // namespace
}  // namespace mirval
