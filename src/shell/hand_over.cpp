#include "shell/hand_over.h"

#include <chrono>
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "platform/path_text.h"
#include "routes/api_handlers.h"
#include "shell/app.h"

namespace mirval {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using Json = nlohmann::ordered_json;

// The running program answers at once (the browser is started, not waited
// for), but it serves one request at a time, so a long one may be ahead.
constexpr std::chrono::seconds kHandOverTimeLimit{10};

}  // namespace

bool open_another_window(Platform& platform) {
  if (launch_edge_app(platform)) return true;
  return platform.open_web_view_window(kWindowTitle, root_address(), kWindowWidth, kWindowHeight);
}

bool hand_over_to_running_program(Platform& platform, unsigned short port) {
  std::string path;
  std::vector<std::string> args = platform.command_line_arguments();
  if (!args.empty() && !args.front().empty()) {
    path = path_text::make_absolute(platform.style(), platform.current_directory(), args.front());
  }
  Json body = Json::object();
  body["path"] = path;

  const std::string host = "127.0.0.1:" + std::to_string(port);
  http::request<http::string_body> request{http::verb::post, kOpenWindowPath, 11};
  request.set(http::field::host, host);
  request.set(http::field::content_type, "application/json");
  // A name that is not UTF-8 cannot travel as JSON text; its bytes are
  // replaced, and the running program passes over a path that names nothing.
  request.body() = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  request.prepare_payload();

  asio::io_context io;
  beast::tcp_stream stream(io);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  bool answered = false;
  stream.expires_after(kHandOverTimeLimit);
  stream.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port),
                       [&](beast::error_code ec) {
                         if (ec) return;
                         http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
                           if (ec) return;
                           http::async_read(stream, buffer, response,
                                            [&](beast::error_code ec, std::size_t) {
                                              answered = !ec || ec == http::error::end_of_stream;
                                            });
                         });
                       });
  io.run();
  if (!answered || response.result() != http::status::ok) return false;
  try {
    Json reply = Json::parse(response.body());
    return reply.is_object() && reply.value("status", "") == "ok";
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace mirval
