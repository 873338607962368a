#include "service/http_server.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "service/pending_reply.h"
#include "service/request_frame.h"
#include "service/request_policy.h"

namespace mirval {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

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
    static constexpr std::size_t kStep = std::size_t{256} * 1024;
    value_type& body_;
    std::uint64_t remain_;
    std::unique_ptr<char[]> buffer_;
  };
};

// A reply being written: the message and its serializer, whatever its body.
class Outgoing {
 public:
  virtual ~Outgoing() = default;
  // One step: whatever the socket takes of the next buffer.
  virtual void write_some(beast::tcp_stream& stream, std::function<void(beast::error_code)> done) = 0;
  virtual bool is_done() const = 0;
};

template <class Body>
class OutgoingMessage : public Outgoing {
 public:
  OutgoingMessage(http::response<Body>&& message, bool headers_only)
      : message_(std::move(message)), serializer_(message_), headers_only_(headers_only) {
    serializer_.split(headers_only);
  }
  void write_some(beast::tcp_stream& stream, std::function<void(beast::error_code)> done) override {
    http::async_write_some(stream, serializer_,
                           [done = std::move(done)](beast::error_code ec, std::size_t) { done(ec); });
  }
  bool is_done() const override {
    return headers_only_ ? serializer_.is_header_done() : serializer_.is_done();
  }

 private:
  http::response<Body> message_;
  // is_done() asks the serializer, which Beast gives no const questions.
  mutable http::response_serializer<Body> serializer_;
  bool headers_only_;
};

}  // namespace

// The listener drives Beast's asynchronous calls from the server thread
// alone: Beast's time limits work only on asynchronous operations, and one
// io_context lets that thread read many connections at once while every
// handler still runs on it, one at a time.
struct HttpServer::Impl {
  class Connection;

  const Router& router;
  ServerLimits limits;
  unsigned short port = 0;
  bool stopped = false;
  bool accepting = false;
  std::set<Connection*> open;
  // Complete requests, in the order they became complete.
  std::deque<std::shared_ptr<Connection>> ready;
  bool turn_posted = false;
  // Declared last: its handlers own the connections, which reach back to
  // the members above while they are destroyed with it.
  asio::io_context ioc;
  tcp::acceptor acceptor;
  asio::steady_timer accept_retry;

  Impl(const Router& r, unsigned short requested_port, ServerLimits l);
  ~Impl();

  void accept_next();
  void take_waiting();
  void closed(Connection* connection);
  void enqueue(std::shared_ptr<Connection> connection);
  void handle_next();
  void stop_now();
};

class HttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket)
      : server_(server), stream_(std::move(socket)), pending_timer_(server.ioc) {
    server_.open.insert(this);
  }
  // Only std::bad_alloc can leave closed() (taking the next waiting
  // connection), and the program ends on that anyway.
  ~Connection() {  // NOLINT(bugprone-exception-escape)
    abandon_pending();
    server_.closed(this);
  }

  void start() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.header_limit));
    parser_->body_limit(server_.limits.body_limit);
    // One limit for the whole request, however slowly it trickles in.
    stream_.expires_after(server_.limits.read_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  // Runs the handler: on the server thread, one request at a time.
  void handle() {
    const HttpRequest& request = parser_->get();
    head_ = request.method() == http::verb::head;
    Response reply;
    try {
      reply = answer_request(server_.router, request, server_.port);
    } catch (...) {
      reply = text_reply(500, "Internal Server Error");
    }
    // The request (a body of up to 1 MiB) is done with; a slow reader of
    // the reply should not hold it too.
    parser_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    respond(std::move(reply));
  }

  void close_socket() {
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  void abandon_pending() {
    if (pending_) pending_->abandon();
  }

 private:
  void on_read(beast::error_code ec) {
    if (ec == http::error::header_limit || ec == http::error::body_limit) {
      unread_input_ = true;
      respond(text_reply(413, "Payload Too Large"));
      return;
    }
    if (ec && (ec == http::error::end_of_stream || ec == beast::error::timeout ||
               ec.category() == asio::error::get_system_category() ||
               ec.category() == asio::error::get_misc_category())) {
      finish();  // the peer went away or sent nothing in time
      return;
    }
    if (ec) {
      unread_input_ = true;
      respond(text_reply(400, "Bad Request"));
      return;
    }
    stream_.expires_never();
    server_.enqueue(shared_from_this());
  }

  void respond(Response reply) {
    if (reply.pending) {
      await(reply.pending);
      return;
    }
    send(std::move(reply));
  }

  // Waits, without blocking the thread, for the job that completes the reply.
  void await(const std::shared_ptr<PendingReply>& pending) {
    pending_ = pending;
    pending_timer_.expires_after(pending->limit());
    // The timer's handler keeps the connection alive while it waits.
    pending_timer_.async_wait([self = shared_from_this(), pending](beast::error_code ec) {
      if (!ec) pending->fulfil(pending->timeout_reply());
    });
    // The reply comes back by a post, which owns the connection until it
    // runs: the job's thread keeps no hold of it, so the connection always
    // ends on this thread. The stored callback holds it weakly, since the
    // pending state belongs to the connection.
    std::weak_ptr<Connection> weak = shared_from_this();
    auto executor = server_.ioc.get_executor();
    pending->await([weak, executor](Response reply) {
      std::shared_ptr<Connection> self = weak.lock();
      if (!self) return;
      asio::post(executor, [self = std::move(self), reply = std::move(reply)]() mutable {
        self->on_completed(std::move(reply));
      });
    });
  }

  void on_completed(Response reply) {
    pending_timer_.cancel();
    pending_.reset();
    respond(std::move(reply));
  }

  template <class Body>
  http::response<Body> message_for(Response& reply) {
    forbid_framing(reply);
    http::response<Body> message;
    message.version(10);
    message.result(reply.status);
    if (!reply.content_type.empty()) message.set(http::field::content_type, reply.content_type);
    for (const auto& [name, value] : reply.headers) message.set(name, value);
    message.set(http::field::connection, "close");
    message.keep_alive(false);
    return message;
  }

  void send(Response reply) {
    if (reply.file) {
      beast::error_code ec;
      http::file_body::value_type body;
      body.open(reply.file->path.c_str(), beast::file_mode::scan, ec);
      if (!ec) {
        auto message = message_for<FileReplyBody>(reply);
        std::uint64_t size = body.size();
        if (!head_) message.body() = std::move(body);
        message.content_length(size);
        out_ = std::make_unique<OutgoingMessage<FileReplyBody>>(std::move(message), head_);
        write_step();
        return;
      }
      reply = text_reply(404, "Not Found: no such file.");
    }
    auto message = message_for<http::string_body>(reply);
    std::size_t size = reply.body.size();
    if (!head_) message.body() = std::move(reply.body);
    message.content_length(size);
    out_ = std::make_unique<OutgoingMessage<http::string_body>>(std::move(message), head_);
    write_step();
  }

  // Beast's expires_after bounds a whole operation, so each step gets a
  // limit of its own: a slow reader is cut off only when it stalls.
  void write_step() {
    stream_.expires_after(server_.limits.write_stall_timeout);
    out_->write_some(stream_, [self = shared_from_this()](beast::error_code ec) {
      if (ec || self->out_->is_done()) {
        self->finish();
        return;
      }
      self->write_step();
    });
  }

  void finish() {
    beast::error_code ec;
    if (unread_input_) {
      // The request was refused before it was read whole: closing at once
      // would reset the connection and the client could lose the reply.
      unread_input_ = false;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      stream_.expires_after(std::chrono::seconds(1));
      drain();
      return;
    }
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
    out_.reset();
  }

  // Reads and drops what the client still sends, for a second at most.
  void drain() {
    if (!drain_buffer_) drain_buffer_ = std::make_unique<char[]>(kDrainStep);
    stream_.async_read_some(asio::buffer(drain_buffer_.get(), kDrainStep),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                self->finish();
                                return;
                              }
                              self->drain();
                            });
  }

  static constexpr std::size_t kDrainStep = std::size_t{16} * 1024;
  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool head_ = false;
  bool unread_input_ = false;
  std::shared_ptr<PendingReply> pending_;
  asio::steady_timer pending_timer_;
  std::unique_ptr<Outgoing> out_;
  std::unique_ptr<char[]> drain_buffer_;
};

HttpServer::Impl::Impl(const Router& r, unsigned short requested_port, ServerLimits l)
    : router(r), limits(l), acceptor(ioc), accept_retry(ioc) {
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), requested_port);
  acceptor.open(endpoint.protocol());
#ifdef _WIN32
  // On Windows SO_REUSEADDR would let a second process bind the same port;
  // exclusive use keeps "another program holds the port" true.
  acceptor.set_option(
      asio::detail::socket_option::boolean<BOOST_ASIO_OS_DEF(SOL_SOCKET), SO_EXCLUSIVEADDRUSE>(true));
#else
  acceptor.set_option(asio::socket_base::reuse_address(true));
#endif
  acceptor.bind(endpoint);
  acceptor.listen(5);
  acceptor.non_blocking(true);  // the synchronous accepts below never wait
  port = acceptor.local_endpoint().port();
}

HttpServer::Impl::~Impl() {
  stopped = true;
  // No job may post to the io_context once it is gone.
  for (Connection* connection : open) connection->abandon_pending();
  ready.clear();
}

void HttpServer::Impl::accept_next() {
  if (stopped || accepting || open.size() >= limits.max_connections) return;
  accepting = true;
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    accepting = false;
    if (stopped || ec == asio::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors or the like: try again shortly, not in a loop.
      accept_retry.expires_after(std::chrono::milliseconds(50));
      accept_retry.async_wait([this](beast::error_code wait_ec) {
        if (!wait_ec) accept_next();
      });
      return;
    }
    std::make_shared<Connection>(*this, std::move(socket))->start();
    take_waiting();
    accept_next();
  });
}

// The backlog holds 5 connections, and the io_context looks for new ones
// only once per pass over its ready work, which under load holds many
// replies. Clients whose connections those replies close connect again at
// once, and past 5 the kernel drops their SYNs (a second's wait each). So
// every connection already waiting is taken at each accept, each handler
// and each close: a non-blocking accept, cheap when none waits.
void HttpServer::Impl::take_waiting() {
  while (!stopped && open.size() < limits.max_connections) {
    tcp::socket next(ioc);
    beast::error_code ec;
    acceptor.accept(next, ec);
    if (ec) return;  // none waiting
    std::make_shared<Connection>(*this, std::move(next))->start();
  }
}

void HttpServer::Impl::closed(Connection* connection) {
  open.erase(connection);
  take_waiting();
  accept_next();
}

void HttpServer::Impl::enqueue(std::shared_ptr<Connection> connection) {
  ready.push_back(std::move(connection));
  if (!turn_posted) {
    turn_posted = true;
    asio::post(ioc, [this] { handle_next(); });
  }
}

// One handler per turn of the io_context, so that reads and writes of other
// connections go on between handlers.
void HttpServer::Impl::handle_next() {
  turn_posted = false;
  if (stopped || ready.empty()) return;
  take_waiting();
  std::shared_ptr<Connection> connection = std::move(ready.front());
  ready.pop_front();
  connection->handle();
  if (!ready.empty()) {
    turn_posted = true;
    asio::post(ioc, [this] { handle_next(); });
  }
}

void HttpServer::Impl::stop_now() {
  stopped = true;
  beast::error_code ec;
  acceptor.close(ec);
  accept_retry.cancel();
  for (Connection* connection : open) connection->close_socket();
  ioc.stop();
}

HttpServer::HttpServer(const Router& router, unsigned short port, ServerLimits limits)
    : impl_(std::make_unique<Impl>(router, port, limits)) {}

HttpServer::~HttpServer() = default;

unsigned short HttpServer::port() const { return impl_->port; }

void HttpServer::run() {
  impl_->accept_next();
  impl_->ioc.run();
}

void HttpServer::stop() {
  asio::post(impl_->ioc, [this] { impl_->stop_now(); });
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
