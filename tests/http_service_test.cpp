// The service over real loopback HTTP: the front-end routes, the static file
// reply, the listener's limits and its refusal of other hosts and origins.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio.hpp>

#include "engine/mirval_engine.h"
#include "support/fake_platform.h"
#include "support/http_client.h"
#include "support/served_app.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::FakePlatform;
using testing::RawReply;
using testing::ServedApp;
using testing::TempDir;
using testing::url_encode;

// The tests here talk to a running service over a loopback socket and judge it only by status,
// headers and body, or by the files it leaves behind. The constructor fills the two temporary
// folders and points the fake platform at the program folder, then SetUp starts the service with
// default limits; a test that needs other limits drops that service and calls start again.
// Requests go through served->server, either composed by request or sent byte for byte with
// send_raw. The service is the last member, so it is destroyed before the platform and folders it
// works on.
class HttpService : public ::testing::Test {
 protected:
  HttpService() {
    program.write("index.html", "<!DOCTYPE html><title>x</title>");
    program.write("app.js", "console.log('ok');");
    program.write("config.json", "{\r\n  \"last_folder\": \"\"\r\n}");
    program.write("img/p.png", std::string("\x89PNG\r\n\x1a\n", 8));
    program.write("notes.unknownext", "x");
    outside.write("secret.txt", "secret");
    platform.program_dir = program.str();
    platform.cwd = program.str();
  }
  // The new service is built before the assignment destroys the old one, so a test that restarts
  // it resets served first, or two would run over the same folder and platform.
  void start(ServerLimits limits = {}) {
    served = std::make_unique<ServedApp>(platform, program.str(), limits);
  }
  void SetUp() override { start(); }

  TempDir program, outside;
  FakePlatform platform;
  std::unique_ptr<ServedApp> served;
};

TEST_F(HttpService, ServesTheFrontEndFiles) {
  // Body and length are compared for 200 replies alone. A missing Content-Type reads as an empty
  // string, which is how the unknown names below /api/ appear: 200, no type, length 0. The
  // trailing slash matters, since /api is looked up like a file and gives 404. An encoded slash
  // (%2F) finds the same file as a plain one, and config.json must keep its CR LF line ends, 25
  // bytes in all.
  struct Case {
    std::string target;
    int status;
    std::string type, body;
  } cases[] = {
      {"/", 200, "text/html; charset=UTF-8", "<!DOCTYPE html><title>x</title>"},
      {"/index.html", 200, "text/html; charset=UTF-8", "<!DOCTYPE html><title>x</title>"},
      {"/app.js", 200, "text/javascript; charset=UTF-8", "console.log('ok');"},
      {"/config.json", 200, "application/json; charset=UTF-8", "{\r\n  \"last_folder\": \"\"\r\n}"},
      {"/img/p.png", 200, "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"/img%2Fp.png", 200, "image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
      {"/notes.unknownext", 200, "application/octet-stream", "x"},
      {"/api/rotate", 200, "", ""},
      {"/api/nothing/here", 200, "", ""},
      {"/api/initial-folder/", 200, "", ""},
      {"/api", 404, "text/plain; charset=UTF-8", ""},
      {"/img", 404, "text/plain; charset=UTF-8", ""},
      {"/missing.css", 404, "text/plain; charset=UTF-8", ""},
  };
  for (const auto& c : cases) {
    RawReply r = served->server.request("GET", c.target);
    EXPECT_EQ(r.status, c.status) << c.target;
    EXPECT_EQ(r.headers["content-type"], c.type) << c.target;
    if (c.status == 200) {
      EXPECT_EQ(r.body, c.body) << c.target;
      EXPECT_EQ(r.headers["content-length"], std::to_string(c.body.size())) << c.target;
    }
  }
}

TEST_F(HttpService, RefusesNamesThatLeadOutOfTheProgramFolder) {
  // Names the other temporary folder as a sibling of the program folder, so the target points at a
  // file that was really written.
  std::string rel = "/../" + outside.path().filename().string() + "/secret.txt";
  // The last target first goes down into img and then up twice, ending one level above the root; a
  // check of the leading segment alone would miss it.
  for (std::string target :
       {rel, std::string("/%2e%2e/%2e%2e/etc/passwd"), std::string("/img/../../x")}) {
    RawReply r = served->server.request("GET", target);
    EXPECT_EQ(r.status, 403) << target;
    // The word is both the file's content and part of its name, so the refusal may neither leak
    // the file nor echo the path.
    EXPECT_EQ(r.body.find("secret"), std::string::npos);
  }
}

TEST_F(HttpService, HeadCarriesTheGetHeadersWithoutABody) {
  RawReply get = served->server.request("GET", "/app.js");
  RawReply head = served->server.request("HEAD", "/app.js");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-length"], get.headers["content-length"]);
  EXPECT_EQ(head.headers["content-type"], get.headers["content-type"]);
  EXPECT_EQ(head.body, "");
  RawReply json_head = served->server.request("HEAD", "/api/initial-folder");
  EXPECT_EQ(json_head.headers["content-type"], "application/json");
  EXPECT_NE(json_head.headers["content-length"], "0");
  EXPECT_EQ(json_head.body, "");
}

TEST_F(HttpService, RepliesInHttp10FormAndCloses) {
  RawReply r = served->server.request("GET", "/api/initial-folder");
  // With start position 0, rfind can match only at the beginning, which makes this a prefix test.
  EXPECT_EQ(r.raw.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << r.raw;
  EXPECT_EQ(r.headers["content-type"], "application/json");
  EXPECT_EQ(r.body.front(), '{');
  EXPECT_EQ(r.headers.count("transfer-encoding"), 0u);
}

TEST_F(HttpService, MethodsThatThePathDoesNotAccept) {
  RawReply r = served->server.request("POST", "/api/initial-folder");
  EXPECT_EQ(r.status, 405);
  EXPECT_EQ(r.headers["allow"], "GET, HEAD");
  // A known path with a wrong method is 405 rather than 404, for the index route and for a plain
  // file alike.
  EXPECT_EQ(served->server.request("PUT", "/").status, 405);
  EXPECT_EQ(served->server.request("POST", "/index.html").status, 405);
}

TEST_F(HttpService, OtherHostsAndOriginsAreRefused) {
  std::string own = "http://" + served->server.host();
  struct Case {
    std::string headers;
    int status;
  } cases[] = {
      {"", 200},
      {"Origin: " + own + "\r\n", 200},
      {"Origin: http://localhost:" + std::to_string(served->server.port()) + "\r\n", 200},
      {"Origin: http://evil.example\r\n", 403},
      {"Origin: null\r\n", 403},
      {"Origin: http://127.0.0.1:1\r\n", 403},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(served->server.request("GET", "/api/initial-folder", "", "", c.headers).status,
              c.status)
        << c.headers;
  }
  // Sent raw, so that the Host line is exactly the one under test.
  auto with_host = [&](const std::string& host) {
    return served->server.send_raw("GET /api/initial-folder HTTP/1.1\r\nHost: " + host + "\r\n\r\n")
        .status;
  };
  EXPECT_EQ(with_host("localhost:" + std::to_string(served->server.port())), 200);
  EXPECT_EQ(with_host("LOCALHOST:" + std::to_string(served->server.port())), 200);
  EXPECT_EQ(with_host("evil.example:" + std::to_string(served->server.port())), 403);
  // Without a port the Host means port 80, which is not where this server listens.
  EXPECT_EQ(with_host("127.0.0.1"), 403);
  EXPECT_EQ(with_host("127.0.0.1:1"), 403);
  // A request without Host (an HTTP/1.0 tool) cannot come from a rebinding page.
  EXPECT_EQ(served->server.send_raw("GET / HTTP/1.0\r\n\r\n").status, 200);
}

TEST_F(HttpService, DoubledAndMissingHostsAndOriginsOverHttp) {
  const std::string own = served->server.host();
  // The head starts with the version and ends each of its header lines itself; the lambda adds
  // only the blank line that completes the request.
  auto status = [&](const std::string& head) {
    return served->server.send_raw("GET /api/initial-folder " + head + "\r\n").status;
  };
  EXPECT_EQ(status("HTTP/1.1\r\nHost: " + own + "\r\n"), 200);
  // HTTP/1.1 requires a Host, so leaving it out is a malformed request (400), while the HTTP/1.0
  // request of the previous test passes.
  EXPECT_EQ(status("HTTP/1.1\r\n"), 400);
  // Even two equal Host lines are refused, and a doubled Host is 400 whatever the second one
  // names, not the 403 of a single foreign host.
  EXPECT_EQ(status("HTTP/1.1\r\nHost: " + own + "\r\nHost: " + own + "\r\n"), 400);
  EXPECT_EQ(status("HTTP/1.1\r\nHost: " + own + "\r\nHost: evil.example\r\n"), 400);
  // A good first Origin does not cover for a foreign second one.
  EXPECT_EQ(status("HTTP/1.1\r\nHost: " + own + "\r\nOrigin: http://" + own +
                   "\r\nOrigin: http://evil.example\r\n"),
            403);
  // Refused although no Origin is sent: the fetch metadata header is enough by itself.
  EXPECT_EQ(status("HTTP/1.1\r\nHost: " + own + "\r\nSec-Fetch-Site: cross-site\r\n"), 403);
  EXPECT_EQ(status("HTTP/1.1\r\nHost: " + own + "\r\nSec-Fetch-Site: same-origin\r\n"), 200);
}

TEST_F(HttpService, EveryReplyForbidsFraming) {
  // A page, a file, JSON, a 404 and a 400 for an undecodable path; the two requests after the loop
  // add refusals for a missing Host and for oversized headers.
  for (std::string target : {"/", "/app.js", "/api/initial-folder", "/missing.css", "/%FF"}) {
    RawReply r = served->server.request("GET", target);
    EXPECT_EQ(r.headers["x-frame-options"], "DENY") << target;
    EXPECT_EQ(r.headers["content-security-policy"], "frame-ancestors 'none'") << target;
  }
  RawReply refused = served->server.send_raw("GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.headers["x-frame-options"], "DENY");
  RawReply too_large =
      served->server.request("GET", "/", "", "", "X-Pad: " + std::string(17 * 1024, 'a') + "\r\n");
  EXPECT_EQ(too_large.status, 413);
  EXPECT_EQ(too_large.headers["x-frame-options"], "DENY");
}

TEST_F(HttpService, AControlCharacterInThePathIs400) {
  // Not index.html typed as a PNG: no file is taken up to the NUL.
  for (std::string target : {"/index.html%00.png", "/index.html%0A", "/app.js%7F", "/a%C2%85"}) {
    RawReply r = served->server.request("GET", target);
    EXPECT_EQ(r.status, 400) << target;
    EXPECT_EQ(r.body.find("<!DOCTYPE"), std::string::npos) << target;
  }
  EXPECT_EQ(served->server.request("GET", "/index.html").status, 200);
}

TEST_F(HttpService, DeeplyNestedJsonBodiesAre400AndTheServiceGoesOn) {
  // The object is one level and the arrays are the rest: depth 3 gives {"path": [[]]}. The depth
  // must be at least 2, since 1 leaves the value out and 0 would wrap around.
  auto body = [](std::size_t depth) {
    return R"({"path": )" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  auto status = [&](std::size_t depth) {
    return served->server.request("POST", "/api/load-folder", body(depth), "application/json")
        .status;
  };
  // 64 levels reach the engine, which takes no array for a path (500); one
  // more is refused, and so is a depth that would overflow a copy's stack.
  EXPECT_EQ(status(64), 500);
  EXPECT_EQ(status(65), 400);
  // This body is 9 + 2 * 52733 + 1 = 105476 bytes, well under the size that gives 413, so it is
  // the nesting that is refused.
  EXPECT_EQ(status(52734), 400);
  // None of the failed loads may have stored a last folder.
  EXPECT_EQ(testing::read_file(program.sub("config.json")), "{\r\n  \"last_folder\": \"\"\r\n}");
  EXPECT_EQ(served->server.request("GET", "/").status, 200);
}

TEST_F(HttpService, OversizedHeadersAndBodiesGet413) {
  std::string big_header = "X-Pad: " + std::string(17 * 1024, 'a') + "\r\n";
  EXPECT_EQ(served->server.request("GET", "/", "", "", big_header).status, 413);
  // One byte over 1 MiB. Blanks are no JSON either, so 413 instead of 400 shows that size is
  // judged before content.
  std::string big_body(1024 * 1024 + 1, ' ');
  EXPECT_EQ(served->server.request("POST", "/api/load-folder", big_body, "application/json").status,
            413);
  EXPECT_EQ(served->server.request("GET", "/").status, 200);  // and the service goes on
}

TEST_F(HttpService, PathsThatAreNotUtf8AfterDecodingGet400) {
  EXPECT_EQ(served->server.request("GET", "/%FF%FE.png").status, 400);
  EXPECT_EQ(served->server.request("GET", "/").status, 200);
}

TEST_F(HttpService, MalformedRequestsGet400) {
  EXPECT_EQ(served->server.send_raw("NOT HTTP AT ALL\r\n\r\n").status, 400);
  EXPECT_EQ(served->server.request("GET", "/").status, 200);
}

TEST_F(HttpService, ASilentConnectionCannotHoldBackThePage) {
  served.reset();
  ServerLimits limits;
  // Short, because the blocking read at the end of this test returns only when the server gives up
  // on the idle connection.
  limits.read_timeout = std::chrono::milliseconds(300);
  start(limits);
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket idle(ioc);
  idle.connect({boost::asio::ip::make_address("127.0.0.1"), served->server.port()});
  idle.write_some(boost::asio::buffer(std::string("GET / HTTP/1.1\r\n")));  // and never finishes
  RawReply r = served->server.request("GET", "/");  // served while the idle one stays open
  EXPECT_EQ(r.status, 200);
  char buf[16];
  boost::system::error_code ec;
  // Expects an error such as end of file. Reply bytes would leave ec clear and fail the check, so
  // the connection must be closed without an answer.
  idle.read_some(boost::asio::buffer(buf), ec);
  EXPECT_TRUE(ec) << "the idle connection was closed";
}

TEST_F(HttpService, ConnectionsQueueAndAreServedInTurn) {
  std::vector<std::thread> clients;
  // Sized before the threads start: each writes its own element and nothing reallocates, so no
  // lock is needed. They are read after the joins.
  std::vector<int> statuses(20, 0);
  for (int i = 0; i < 20; ++i) {
    clients.emplace_back([&, i] { statuses[i] = served->server.request("GET", "/app.js").status; });
  }
  for (auto& t : clients) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);

  // In turn: requests are handled in the order they became whole, not in
  // the order their connections were made, and a connection whose request
  // is still coming holds back no other.
  std::mutex order_mutex;
  // The handler refers to this list and its mutex from the server's side, so both are declared
  // before the server and outlive it.
  std::vector<std::string> order;
  Router turn({{"/turn", {"GET"}, [&](const Request& request) {
                  std::lock_guard<std::mutex> lock(order_mutex);
                  order.push_back(request.query);
                  return text_reply(200, "ok");
                }}});
  testing::TestServer server(turn);
  namespace asio = boost::asio;
  asio::io_context ioc;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.port());
  auto request_text = [&](int i) {
    return "GET /turn?" + std::to_string(i) + " HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n";
  };
  // Five connections, all made at once.
  std::vector<asio::ip::tcp::socket> connections;
  for (int i = 0; i < 5; ++i) {
    connections.emplace_back(ioc);
    connections.back().connect(endpoint);
  }
  const std::string first = request_text(0);
  // The first 12 bytes are "GET /turn?0 ", so connection 0, the earliest made, stops short of its
  // HTTP version until the others have been sent.
  asio::write(connections[0], asio::buffer(first.substr(0, 12)));
  // Whole in the order 4, 3, 2, 1, a moment apart, while the first is not.
  for (int i = 4; i >= 1; --i) {
    asio::write(connections[i], asio::buffer(request_text(i)));
    // Separate sockets have no order among themselves; the pause gives the server time to read one
    // request whole before the next arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  asio::write(connections[0], asio::buffer(first.substr(12)));
  for (auto& connection : connections) {
    std::string raw;
    boost::system::error_code ec;
    // Reads until an error ends it, so end of file is the expected result and shows that the
    // server closed the connection after its reply.
    asio::read(connection, asio::dynamic_buffer(raw), ec);
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_EQ(testing::parse_reply(raw).status, 200) << raw;
  }
  // All five replies are in, so all five entries have been made; the lock is still taken because
  // the server is running and its handler writes this list.
  std::lock_guard<std::mutex> lock(order_mutex);
  EXPECT_EQ(order, (std::vector<std::string>{"4", "3", "2", "1", "0"}));
}

}  // namespace
}  // namespace mirval
