#include "support/http_client.h"

#include <boost/asio.hpp>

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

RawReply parse_reply(const std::string& raw) {
  RawReply r;
  r.raw = raw;
  std::size_t end = raw.find("\r\n\r\n");
  std::string head = raw.substr(0, end);
  r.body = end == std::string::npos ? "" : raw.substr(end + 4);
  std::size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  std::size_t sp = status_line.find(' ');
  if (sp != std::string::npos) r.status = std::stoi(status_line.substr(sp + 1, 3));
  std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    std::size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    std::string line = head.substr(pos, next - pos);
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers[name] = value;
    }
    pos = next + 2;
  }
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
  return parse_reply(raw);
}

RawReply TestServer::send_raw(const std::string& bytes) const {
  return send_to_port(port(), bytes).value_or(RawReply{});
}

RawReply TestServer::request(const std::string& method, const std::string& target,
                             const std::string& body, const std::string& content_type,
                             const std::string& extra_headers) const {
  std::string req = method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n";
  if (!content_type.empty()) req += "Content-Type: " + content_type + "\r\n";
  if (!body.empty() || method == "POST") req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  req += extra_headers;
  req += "\r\n" + body;
  return send_raw(req);
}

}  // namespace mirval::testing
