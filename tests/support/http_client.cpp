#include "support/http_client.h"

#include <boost/asio.hpp>
#include <boost/beast/http.hpp>

#include <cctype>

namespace mirval::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TestServer::TestServer(const Router& router, ServerLimits limits)
    : server_(std::make_unique<HttpServer>(router, 0, limits)) {
  thread_ = std::thread([this] { server_->run(); });
}

TestServer::~TestServer() {
  server_->stop();
  thread_.join();
}

RawReply parse_reply(const std::string& raw, bool reply_to_head) {
  namespace http = boost::beast::http;
  RawReply r;
  r.raw = raw;
  http::response_parser<http::string_body> parser;
  parser.eager(true);
  parser.body_limit(boost::none);  // a test may fetch large files
  parser.skip(reply_to_head);      // a reply to HEAD announces a body it does not send
  boost::beast::error_code ec;
  std::size_t used = 0;
  while (used < raw.size() && !parser.is_done()) {
    const std::size_t n = parser.put(asio::buffer(raw.data() + used, raw.size() - used), ec);
    used += n;
    if (ec || n == 0) break;
  }
  // The server closes after its reply: the end of the bytes ends a body
  // that has no length, and leaves a shorter body than announced short.
  // (Beast takes the end of nothing at all for a whole default reply, 200.)
  if (!parser.got_some()) return r;
  if (!parser.is_done() && (!ec || ec == http::error::need_more)) parser.put_eof(ec);
  if (!parser.is_header_done()) return r;
  const http::response<http::string_body>& message = parser.get();
  r.status = static_cast<int>(message.result_int());
  for (const auto& field : message) {
    std::string name(field.name_string());
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[name] = std::string(field.value());
  }
  r.body = message.body();
  // Bytes past the reply's end are kept with the body, so a reply that sends
  // more than it announces (or a body after HEAD) fails a body comparison.
  if (used < raw.size()) r.body.append(raw, used, std::string::npos);
  return r;
}

std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<RawReply> send_to_port(unsigned short port, const std::string& bytes) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  boost::system::error_code ec;
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return std::nullopt;
  // A server may answer and stop reading before all is sent (413).
  asio::write(socket, asio::buffer(bytes), ec);
  std::string raw;
  char buf[65536];
  while (true) {
    std::size_t n = socket.read_some(asio::buffer(buf), ec);
    raw.append(buf, n);
    if (ec) break;
  }
  if (raw.empty()) return std::nullopt;
  return parse_reply(raw, bytes.rfind("HEAD ", 0) == 0);
}

RawReply TestServer::send_raw(const std::string& bytes) const {
  return send_to_port(port(), bytes).value_or(RawReply{});
}

RawReply TestServer::request(const std::string& method, const std::string& target,
                             const std::string& body, const std::string& content_type,
                             const std::string& extra_headers) const {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n";
  if (!content_type.empty()) req += "Content-Type: " + content_type + "\r\n";
  if (!body.empty() || method == "POST")
    req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += extra_headers;
  req += "\r\n" + body;
  return send_raw(req);
}

}  // namespace mirval::testing
