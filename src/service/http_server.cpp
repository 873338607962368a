#include "service/http_server.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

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
  // The open file and the size it had when it was opened, which is what is
  // sent: a file that shrinks meanwhile ends the reply short.
  struct value_type {
    std::shared_ptr<ReadableFile> file;
    std::uint64_t size = 0;
  };

  static std::uint64_t size(const value_type& body) { return body.size; }

  class writer {
   public:
    using const_buffers_type = asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(http::header<isRequest, Fields>&, value_type& body) : body_(body), remain_(body.size) {}

    void init(beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& ec) {
      std::size_t amount = static_cast<std::size_t>(std::min<std::uint64_t>(remain_, kStep));
      if (amount == 0) {
        ec = {};
        return boost::none;
      }
      if (!buffer_) buffer_ = std::make_unique<char[]>(kStep);
      std::size_t n = 0;
      try {
        n = body_.file->read_at(body_.size - remain_, buffer_.get(), amount);
      } catch (const PlatformError&) {
        ec = http::error::short_read;  // the read failed: the reply ends here
        return boost::none;
      }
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
  virtual void write_some(beast::tcp_stream& stream,
                          std::function<void(beast::error_code)> done) = 0;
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
                           [done = std::move(done)](beast::error_code ec, std::size_t) {
                             done(ec);
                           });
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

// The message of a reply, in HTTP/1.0 form, with the headers of every reply.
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

// A ready reply made into what is written; a reply to HEAD keeps its
// Content-Length and sends no body. Touches no disk (the file is open
// already), so it may run on the I/O thread.
std::unique_ptr<Outgoing> outgoing_for(ReadyReply ready, bool head) {
  Response& reply = ready.response;
  if (ready.file) {
    auto message = message_for<FileReplyBody>(reply);
    const std::uint64_t size = ready.file->metadata().size;
    message.body() = {std::move(ready.file), size};
    // For HEAD the file stays unread: only the header is written.
    message.content_length(size);
    return std::make_unique<OutgoingMessage<FileReplyBody>>(std::move(message), head);
  }
  auto message = message_for<http::string_body>(reply);
  const std::size_t size = reply.body.size();
  if (!head) message.body() = std::move(reply.body);
  message.content_length(size);
  return std::make_unique<OutgoingMessage<http::string_body>>(std::move(message), head);
}

// What a handler hands back to the I/O thread: a reply to write, or the
// pending reply of a job.
struct Handled {
  std::unique_ptr<Outgoing> out;
  std::shared_ptr<PendingReply> pending;
};

}  // namespace

// Two threads. The I/O thread (the caller of run()) drives Beast's
// asynchronous calls alone: Beast's time limits work only on asynchronous
// operations, and one io_context lets it accept, read and write many
// connections at once. The handler thread, started with the listener, runs
// the handlers from a queue of its own, one at a time, in the order their
// requests became complete, so that a long edit or listing holds up only
// the handlers behind it, never the reading and writing of other
// connections. The two hand work to each other only by posting: a
// complete request to the handler queue, a handler's reply (its file open
// already) back to the io_context. Connections belong to the I/O thread; a
// request on its way through the handler queue keeps its connection alive,
// but the handler thread never touches it.
struct HttpServer::Impl {
  class Connection;

  const Router& router;
  ServerLimits limits;
  unsigned short port = 0;
  // The members up to `accept_retry` belong to the I/O thread.
  bool stopped = false;
  bool accepting = false;
  std::set<Connection*> open;
  // Connections accepted while every slot was taken, each waiting for one.
  std::deque<tcp::socket> waiting;
  // Its handlers own the connections, which reach back to the members above
  // while they are destroyed with it.
  asio::io_context ioc;
  // run() ends on stop() alone: while the requests of every open connection
  // are with the handler, the io_context may have nothing else to do.
  asio::executor_work_guard<asio::io_context::executor_type> ioc_work;
  tcp::acceptor acceptor;
  asio::steady_timer accept_retry;
  // When the next reading connection becomes idle long enough to give way.
  asio::steady_timer idle_check;
  // The handler thread's queue. Declared after `ioc`, so the requests still
  // queued at the end release their connections while the io_context lives.
  asio::io_context handlers;
  asio::executor_work_guard<asio::io_context::executor_type> handlers_work;
  std::thread handler_thread;

  Impl(const Router& r, unsigned short requested_port, ServerLimits l);
  ~Impl();

  void accept_next();
  void take_waiting();
  bool make_room();
  void take_more();
  void released(Connection* connection);
  void enqueue(std::shared_ptr<Connection> connection, HttpRequest request);
  void run_handler(std::shared_ptr<Connection> connection, HttpRequest request);
  void stop_now();
};

// A connection lives on the I/O thread: read, queued for the handler,
// perhaps waiting for a job, written, closed. close() frees its slot.
class HttpServer::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(HttpServer::Impl& server, tcp::socket socket)
      : server_(server),
        stream_(std::move(socket)),
        pending_timer_(server.ioc),
        last_byte_(std::chrono::steady_clock::now()) {
    server_.open.insert(this);
  }
  // Forgets the connection and nothing more: what a freed slot starts (the
  // next waiting connection) is work that may fail, and a throw from a
  // destructor ends the process, so close() posts it instead. Every path of
  // a connection ends in close() but the listener's own end, when nothing
  // is to be started.
  ~Connection() { server_.open.erase(this); }

  void start() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.limits.header_limit));
    parser_->body_limit(server_.limits.body_limit);
    // One limit for the whole request, however slowly it trickles in: the
    // expiry holds for every read until it is changed.
    stream_.expires_after(server_.limits.read_timeout);
    reading_ = true;
    read_some();
  }

  // When this connection may give up its slot to a waiting one: while it
  // reads its request, the idle limit after its last byte (or its start).
  // Never once the request is complete.
  std::optional<std::chrono::steady_clock::time_point> yields_at() const {
    if (!reading_ || closed_) return std::nullopt;
    return last_byte_ + server_.limits.idle_yield_after;
  }

  // Closed for a waiting connection, without a reply.
  void give_way() { close(); }

  // The handler's answer, back on the I/O thread.
  void on_handled(Handled handled) {
    server_.take_waiting();
    if (closed_) return;
    if (handled.pending) {
      await(handled.pending);
      return;
    }
    send(std::move(handled.out));
  }

  void close_socket() {
    beast::error_code ec;
    stream_.socket().close(ec);
  }

  void abandon_pending() {
    if (pending_) pending_->abandon();
  }

 private:
  // The request is read here step by step rather than by Beast's whole-
  // message read, so that each byte's arrival is seen: it is what tells an
  // idle connection from one still sending. Beast's parser does the rest.
  void read_some() {
    stream_.async_read_some(buffer_.prepare(kReadStep),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->on_bytes(ec, n);
                            });
  }

  void on_bytes(beast::error_code ec, std::size_t n) {
    if (closed_) return;
    if (n > 0) {
      buffer_.commit(n);
      last_byte_ = std::chrono::steady_clock::now();
    }
    beast::error_code parsed;
    while (buffer_.size() > 0 && !parser_->is_done()) {
      const std::size_t used = parser_->put(buffer_.data(), parsed);
      buffer_.consume(used);
      if (parsed == http::error::need_more) {
        parsed = {};
        break;
      }
      if (parsed) {
        on_read(parsed);
        return;
      }
      if (used == 0) break;
    }
    if (parser_->is_done()) {
      on_read({});
      return;
    }
    if (ec == asio::error::eof) {
      // As Beast's own read: an end before any byte is the peer going away,
      // an end inside a request is a request cut short.
      if (!parser_->got_some()) {
        on_read(http::error::end_of_stream);
        return;
      }
      parser_->put_eof(parsed);
      on_read(parsed ? parsed : beast::error_code(http::error::partial_message));
      return;
    }
    if (ec) {
      on_read(ec);
      return;
    }
    read_some();
  }

  void on_read(beast::error_code ec) {
    reading_ = false;
    if (ec == http::error::header_limit || ec == http::error::body_limit) {
      refuse(413, "Payload Too Large");
      return;
    }
    if (ec && (ec == http::error::end_of_stream || ec == beast::error::timeout ||
               ec.category() == asio::error::get_system_category() ||
               ec.category() == asio::error::get_misc_category())) {
      close();  // the peer went away or sent nothing in time
      return;
    }
    if (ec) {
      refuse(400, "Bad Request");
      return;
    }
    stream_.expires_never();
    HttpRequest request = parser_->release();
    head_ = request.method() == http::verb::head;
    // The handler has the request now; the read buffer is done with.
    parser_.reset();
    buffer_.clear();
    buffer_.shrink_to_fit();
    server_.enqueue(shared_from_this(), std::move(request));
  }

  // A request refused before it was read whole: answered here, without a
  // handler (the reply is text, nothing to open).
  void refuse(unsigned status, const char* text) {
    unread_input_ = true;
    send(outgoing_for(make_ready(text_reply(status, text)), false));
  }

  // Waits, without blocking the thread, for the job that completes the reply.
  void await(const std::shared_ptr<PendingReply>& pending) {
    pending_ = pending;
    pending_timer_.expires_after(pending->limit());
    // The timer's handler keeps the connection alive while it waits.
    pending_timer_.async_wait([self = shared_from_this(), pending](beast::error_code ec) {
      if (!ec) pending->time_out();
    });
    watch();
    // The reply comes back by a post, which owns the connection until it
    // runs: the job's thread keeps no hold of it, so the connection always
    // ends on this thread. The stored callback holds it weakly, since the
    // pending state belongs to the connection.
    std::weak_ptr<Connection> weak = shared_from_this();
    auto executor = server_.ioc.get_executor();
    pending->await([weak, executor](ReadyReply reply) {
      std::shared_ptr<Connection> self = weak.lock();
      if (!self) return;
      asio::post(executor, [self = std::move(self), reply = std::move(reply)]() mutable {
        self->on_completed(std::move(reply));
      });
    });
  }

  void on_completed(ReadyReply reply) {
    if (closed_) return;
    pending_timer_.cancel();
    pending_.reset();
    send(outgoing_for(std::move(reply), head_));
  }

  // A read kept outstanding from the start of the wait for a job until the
  // connection closes, which is how a client that hangs up is noticed. One
  // request per connection: whatever it sends after the request is read and
  // dropped. An end or an error while the reply is still pending drops the
  // wait, so the connection closes and frees its slot; the job goes on (a
  // thumbnail still reaches the cache). An HTTP/1.0 client that half-closes
  // after its request looks the same, and gives up a pending reply with it;
  // a reply that is no job's is not watched, so such a client still gets
  // it. Once the reply is being written an end stops the watch alone: a
  // client that went away fails the write.
  void watch() {
    if (!scratch_) scratch_ = std::make_unique<char[]>(kScratchStep);
    stream_.socket().async_read_some(
        asio::buffer(scratch_.get(), kScratchStep),
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_watched(ec); });
  }

  void on_watched(beast::error_code ec) {
    if (closed_) return;
    if (!ec) {
      watch();
      return;
    }
    if (pending_) close();
  }

  void send(std::unique_ptr<Outgoing> out) {
    out_ = std::move(out);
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
      self->server_.take_waiting();
      self->write_step();
    });
  }

  void finish() {
    if (unread_input_) {
      // The request was refused before it was read whole: closing at once
      // would reset the connection and the client could lose the reply.
      unread_input_ = false;
      beast::error_code ec;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      stream_.expires_after(std::chrono::seconds(1));
      drain();
      return;
    }
    close();
  }

  // Ends the connection, once: a pending reply is dropped, and the slot is
  // free for the next waiting connection.
  void close() {
    if (closed_) return;
    closed_ = true;
    abandon_pending();
    pending_.reset();
    pending_timer_.cancel();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.socket().close(ec);
    out_.reset();
    server_.released(this);
  }

  // Reads and drops what the client still sends, for a second at most.
  void drain() {
    if (!scratch_) scratch_ = std::make_unique<char[]>(kScratchStep);
    stream_.async_read_some(asio::buffer(scratch_.get(), kScratchStep),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                self->finish();
                                return;
                              }
                              self->drain();
                            });
  }

  static constexpr std::size_t kScratchStep = std::size_t{16} * 1024;
  static constexpr std::size_t kReadStep = std::size_t{16} * 1024;
  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool head_ = false;
  bool unread_input_ = false;
  bool closed_ = false;
  std::shared_ptr<PendingReply> pending_;
  asio::steady_timer pending_timer_;
  std::unique_ptr<Outgoing> out_;
  std::unique_ptr<char[]> scratch_;  // what is read only to be dropped
  bool reading_ = false;             // the request is not yet read whole
  std::chrono::steady_clock::time_point last_byte_;
};

HttpServer::Impl::Impl(const Router& r, unsigned short requested_port, ServerLimits l)
    : router(r),
      limits(l),
      ioc_work(ioc.get_executor()),
      acceptor(ioc),
      accept_retry(ioc),
      idle_check(ioc),
      handlers_work(handlers.get_executor()) {
  tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), requested_port);
  acceptor.open(endpoint.protocol());
#ifdef _WIN32
  // On Windows SO_REUSEADDR would let a second process bind the same port;
  // exclusive use keeps "another program holds the port" true.
  acceptor.set_option(
      asio::detail::socket_option::boolean<BOOST_ASIO_OS_DEF(SOL_SOCKET), SO_EXCLUSIVEADDRUSE>(
          true));
#else
  acceptor.set_option(asio::socket_base::reuse_address(true));
#endif
  acceptor.bind(endpoint);
  // The system's longest listen queue, not 5: under 50 clients that
  // reconnect as their replies end, a queue of 5 fills and the kernel drops
  // the SYNs past it, each costing its client a second's wait.
  acceptor.listen(asio::socket_base::max_listen_connections);
  acceptor.non_blocking(true);  // the synchronous accepts below never wait
  port = acceptor.local_endpoint().port();
  handler_thread = std::thread([this] { handlers.run(); });
}

HttpServer::Impl::~Impl() {
  stopped = true;
  // The handler in hand finishes; those queued are dropped. Joined before
  // anything else goes, so no handler's post can reach a dead io_context.
  handlers.stop();
  if (handler_thread.joinable()) handler_thread.join();
  // No job may post to the io_context once it is gone.
  for (Connection* connection : open) connection->abandon_pending();
}

// One connection is accepted ahead even when every slot is taken: it is
// the one waiting, for which an idle connection may give way.
void HttpServer::Impl::accept_next() {
  if (stopped || accepting || !waiting.empty()) return;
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
    waiting.push_back(std::move(socket));
    take_more();
  });
}

// The backlog is long, but the io_context looks for new ones
// only once per pass over its ready work, which under load holds many
// replies. Clients whose connections those replies close connect again at
// once, and past the backlog the kernel drops their SYNs (a second's wait
// each). So
// every connection already waiting is taken at each accept, each handler's
// answer, each write step and each close: a non-blocking accept, cheap when
// none waits. (With the handlers elsewhere, many large replies are written
// at once, and a pass over their steps is long.) A connection taken while
// every slot is taken waits, first in line, for an idle one to give way or
// for a slot to free.
void HttpServer::Impl::take_waiting() {
  while (!stopped) {
    if (waiting.empty()) {
      tcp::socket next(ioc);
      beast::error_code ec;
      acceptor.accept(next, ec);
      if (ec) return;  // none waiting
      waiting.push_back(std::move(next));
    }
    if (open.size() >= limits.max_connections && !make_room()) return;
    tcp::socket next = std::move(waiting.front());
    waiting.pop_front();
    std::make_shared<Connection>(*this, std::move(next))->start();
  }
}

// Closes the connection idle longest, if it has been idle long enough, and
// says whether a slot is free now. Otherwise looks again when the first
// reading connection will have been idle long enough; when none is reading,
// the next close frees a slot.
bool HttpServer::Impl::make_room() {
  Connection* idlest = nullptr;
  std::chrono::steady_clock::time_point first{};
  for (Connection* connection : open) {
    const auto at = connection->yields_at();
    if (at && (idlest == nullptr || *at < first)) {
      idlest = connection;
      first = *at;
    }
  }
  if (idlest == nullptr) return false;
  if (first > std::chrono::steady_clock::now()) {
    idle_check.expires_at(first);
    idle_check.async_wait([this](beast::error_code ec) {
      if (!ec) take_more();
    });
    return false;
  }
  idlest->give_way();  // its close frees the slot at once
  return open.size() < limits.max_connections;
}

void HttpServer::Impl::take_more() {
  take_waiting();
  accept_next();
}

// A slot is free: the next waiting connection is taken on a turn of its own.
void HttpServer::Impl::released(Connection* connection) {
  open.erase(connection);
  if (!stopped) asio::post(ioc, [this] { take_more(); });
}

void HttpServer::Impl::enqueue(std::shared_ptr<Connection> connection, HttpRequest request) {
  asio::post(handlers,
             [this, connection = std::move(connection), request = std::move(request)]() mutable {
               run_handler(std::move(connection), std::move(request));
             });
}

// On the handler thread: the handler, then a file reply's file opened here,
// where a slow disk holds up only the handlers behind it. The connection is
// only carried back.
void HttpServer::Impl::run_handler(std::shared_ptr<Connection> connection, HttpRequest request) {
  const bool head = request.method() == http::verb::head;
  Handled handled;
  try {
    Response reply = answer_request(router, request, port);
    // The request (a body of up to 1 MiB) is done with; a slow reader of
    // the reply should not hold it too.
    request = HttpRequest();
    if (reply.pending) {
      handled.pending = std::move(reply.pending);
    } else {
      handled.out = outgoing_for(make_ready(std::move(reply)), head);
    }
  } catch (...) {
    handled.pending.reset();
    handled.out = outgoing_for(make_ready(text_reply(500, "Internal Server Error")), head);
  }
  asio::post(ioc, [connection = std::move(connection), handled = std::move(handled)]() mutable {
    connection->on_handled(std::move(handled));
  });
}

void HttpServer::Impl::stop_now() {
  stopped = true;
  beast::error_code ec;
  acceptor.close(ec);
  accept_retry.cancel();
  idle_check.cancel();
  waiting.clear();
  for (Connection* connection : open) connection->close_socket();
  handlers.stop();  // the handler thread ends after the handler in hand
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
