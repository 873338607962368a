#include "service/http_server.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "platform/letter_case.h"
#include "platform/utf8_text.h"
#include "service/params.h"

namespace mirval {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The service's own names: 127.0.0.1 or localhost with the bound port.
bool is_own_host(std::string_view host, unsigned short port) {
  std::string h = to_lower(host);
  std::string suffix = ":" + std::to_string(port);
  return h == "127.0.0.1" + suffix || h == "localhost" + suffix;
}

bool is_own_origin(std::string_view origin, unsigned short port) {
  std::string o = to_lower(origin);
  std::string suffix = ":" + std::to_string(port);
  return o == "http://127.0.0.1" + suffix || o == "http://localhost" + suffix;
}

// A file sent as stored, read in large steps. Beast's own file_body reads
// 4 KiB per step, and each step costs a read and a socket write; a large
// picture then spends more time in system calls than in copying.
struct FileReplyBody {
  using value_type = http::file_body::value_type;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(http::header<isRequest, Fields>&, value_type& body)
        : body_(body), remain_(body.size()) {}

    void init(beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      std::size_t amount = static_cast<std::size_t>(std::min<std::uint64_t>(remain_, kStep));
      if (amount == 0) {
        ec = {};
        return boost::none;
      }
      if (!buffer_) buffer_ = std::make_unique<char[]>(kStep);
      std::size_t n = body_.file().read(buffer_.get(), amount, ec);
      if (ec) return boost::none;
      if (n == 0) {
        ec = http::error::short_read;  // the file shrank while being sent
        return boost::none;
      }
      remain_ -= n;
      return {{const_buffers_type(buffer_.get(), n), remain_ > 0}};
    }

   private:
    static constexpr std::size_t kStep = 256 * 1024;
    value_type& body_;
    std::uint64_t remain_;
    std::unique_ptr<char[]> buffer_;
  };
};

}  // namespace

struct HttpServer::Impl {
  const Router& router;
  ServerLimits limits;
  asio::io_context ioc;
  tcp::acceptor acceptor;
  unsigned short port = 0;

  // The one connection being served.
  std::optional<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  std::optional<http::response<http::string_body>> string_reply;
  std::optional<http::response<FileReplyBody>> file_reply;
  bool head = false;
  // The request was refused before it was read whole: closing at once would
  // reset the connection and the client could lose the reply.
  bool unread_input = false;
  std::array<char, 65536> drain_buffer;

  Impl(const Router& r, unsigned short requested_port, ServerLimits l)
      : router(r), limits(l), acceptor(ioc) {
    tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), requested_port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(5);
    port = acceptor.local_endpoint().port();
  }

  void accept_next() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        if (ec == asio::error::operation_aborted) return;
        accept_next();
        return;
      }
      start(std::move(socket));
    });
  }

  void start(tcp::socket socket) {
    stream.emplace(std::move(socket));
    buffer.clear();
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(limits.header_limit));
    parser->body_limit(limits.body_limit);
    stream->expires_after(limits.read_timeout);
    http::async_read(*stream, buffer, *parser, [this](beast::error_code ec, std::size_t) {
      if (ec == http::error::header_limit || ec == http::error::body_limit) {
        unread_input = true;
        send(text_reply(413, "Payload Too Large"));
        return;
      }
      if (ec && (ec == http::error::end_of_stream || ec == beast::error::timeout ||
                 ec.category() == asio::error::get_system_category() ||
                 ec.category() == asio::error::get_misc_category())) {
        finish();  // the peer went away or sent nothing in time
        return;
      }
      if (ec) {
        unread_input = true;
        send(text_reply(400, "Bad Request"));
        return;
      }
      send(handle(parser->get()));
    });
  }

  Response handle(const http::request<http::string_body>& req) {
    head = req.method() == http::verb::head;
    auto host = req.find(http::field::host);
    if (host != req.end() && !is_own_host(host->value(), port)) {
      return text_reply(403, "Forbidden: unknown host.");
    }
    auto origin = req.find(http::field::origin);
    if (origin != req.end() && !is_own_origin(origin->value(), port)) {
      return text_reply(403, "Forbidden: cross-origin request.");
    }
    std::string_view target = req.target();
    std::size_t q = target.find('?');
    Request request;
    request.method = std::string(req.method_string());
    request.path = percent_decode(target.substr(0, q), false);
    if (!is_valid_utf8(request.path)) return text_reply(400, "Bad Request: the path is not UTF-8.");
    if (q != std::string_view::npos) request.query = std::string(target.substr(q + 1));
    auto type = req.find(http::field::content_type);
    if (type != req.end()) request.content_type = std::string(type->value());
    request.body = req.body();
    return router.dispatch(request);
  }

  template <class Body>
  void prepare(http::response<Body>& res, const Response& r) {
    res.version(10);
    res.result(r.status);
    if (!r.content_type.empty()) res.set(http::field::content_type, r.content_type);
    for (const auto& [name, value] : r.headers) res.set(name, value);
    res.set(http::field::connection, "close");
    res.keep_alive(false);
  }

  void send(Response r) {
    if (r.file) {
      beast::error_code ec;
      http::file_body::value_type body;
      body.open(r.file->path.c_str(), beast::file_mode::scan, ec);
      if (ec) {
        r = text_reply(404, "Not Found: no such file.");
      } else {
        file_reply.emplace();
        prepare(*file_reply, r);
        std::uint64_t size = body.size();
        if (!head) file_reply->body() = std::move(body);
        file_reply->content_length(size);
        write(*file_reply);
        return;
      }
    }
    string_reply.emplace();
    prepare(*string_reply, r);
    std::size_t size = r.body.size();
    if (!head) string_reply->body() = std::move(r.body);
    string_reply->content_length(size);
    write(*string_reply);
  }

  template <class Message>
  void write(Message& message) {
    stream->expires_after(limits.write_timeout);
    if (head) {
      // Headers only, with the Content-Length a GET would carry.
      auto serializer = std::make_shared<http::response_serializer<typename Message::body_type>>(message);
      http::async_write_header(*stream, *serializer,
                               [this, serializer](beast::error_code, std::size_t) { finish(); });
      return;
    }
    http::async_write(*stream, message, [this](beast::error_code, std::size_t) { finish(); });
  }

  void finish() {
    if (stream && unread_input) {
      unread_input = false;
      beast::error_code ec;
      stream->socket().shutdown(tcp::socket::shutdown_send, ec);
      stream->expires_after(std::chrono::seconds(1));
      drain();
      return;
    }
    if (stream) {
      beast::error_code ec;
      stream->socket().shutdown(tcp::socket::shutdown_send, ec);
      stream->socket().close(ec);
      stream.reset();
    }
    string_reply.reset();
    file_reply.reset();
    parser.reset();
    head = false;
    accept_next();
  }

  // Reads and drops what the client still sends, for a second at most.
  void drain() {
    stream->async_read_some(asio::buffer(drain_buffer), [this](beast::error_code ec, std::size_t) {
      if (ec) {
        finish();
        return;
      }
      drain();
    });
  }
};

HttpServer::HttpServer(const Router& router, unsigned short port, ServerLimits limits)
    : impl_(std::make_unique<Impl>(router, port, limits)) {}

HttpServer::~HttpServer() = default;

unsigned short HttpServer::port() const { return impl_->port; }

void HttpServer::run() {
  impl_->accept_next();
  impl_->ioc.run();
}

void HttpServer::stop() {
  asio::post(impl_->ioc, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    if (impl_->stream) impl_->stream->socket().close(ec);
    impl_->ioc.stop();
  });
}

void start_http_server(const Router& router) {
  std::unique_ptr<HttpServer> server;
  try {
    server = std::make_unique<HttpServer>(router, PORT);
  } catch (const std::exception&) {
    return;  // the port is taken: the window opens on it all the same
  }
  server->run();
}

}  // namespace mirval
