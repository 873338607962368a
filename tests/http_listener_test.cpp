// The listener over loopback: idle, trickling and slow-reading clients hold
// only themselves, handlers run one at a time in the order their requests
// became complete, a long handler holds up neither other replies nor new
// connections, replies completed later by a job on another thread, clients
// that hang up while they wait, file replies that are no regular file, and
// the bound of open connections, at which idle connections give way and
// those with a request in hand do not.
//
// Waits are bounded so that a stall shows as a failure (an answer within
// seconds where a stalled listener would take the 10 s read limit), not as
// a test that hangs; they measure no speed.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio.hpp>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "service/params.h"
#include "service/pending_reply.h"
#include "service/static_files.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using testing::RawReply;
using testing::TempDir;
using testing::TestServer;

// Tests put HTTP/1.0 requests without Host: the policy lets them through.
std::string get(const std::string& target) { return "GET " + target + " HTTP/1.0\r\n\r\n"; }

// A request sent at once whose reply is read in the background of its own
// io_context, so a test can ask whether it has come within a bound.
// With `half_close` the client shuts down its sending side after the
// request, as some HTTP/1.0 tools do, and still reads.
class Exchange {
 public:
  Exchange(unsigned short port, const std::string& bytes, bool half_close = false) : socket_(ioc_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket_, asio::buffer(bytes));
    if (half_close) socket_.shutdown(tcp::socket::shutdown_send);
    read_more();
  }
  // Runs until the server has closed the connection or `limit` has passed.
  bool done_within(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!closed_ && std::chrono::steady_clock::now() < end) {
      ioc_.run_for(std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now()));
      if (ioc_.stopped()) ioc_.restart();
    }
    return closed_;
  }
  RawReply reply() const { return testing::parse_reply(raw_); }

 private:
  void read_more() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [this](boost::system::error_code ec, std::size_t n) {
                              raw_.append(buffer_.data(), n);
                              if (ec) {
                                closed_ = true;
                                return;
                              }
                              read_more();
                            });
  }
  asio::io_context ioc_;
  tcp::socket socket_;
  std::array<char, 65536> buffer_;
  std::string raw_;
  bool closed_ = false;
};

// A handler's promise handed to a job that fulfils it when told to.
class Jobs {
 public:
  void add(ReplyPromise promise) {
    std::lock_guard<std::mutex> lock(mutex_);
    promises_.push_back(std::move(promise));
    changed_.notify_all();
  }
  // Waits (briefly) until a handler has handed over a promise.
  bool wait_for_one() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 5s, [this] { return !promises_.empty(); });
  }
  // Takes the promises, so that the caller fulfils or drops them.
  std::vector<ReplyPromise> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(promises_, {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ReplyPromise> promises_;
};

// Holds a handler until the test lets it go; every wait is bounded, so a
// listener that stalls fails the test instead of hanging it.
class Gate {
 public:
  // In the handler: says it has begun, then waits. False when never opened.
  bool pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++entered_;
    changed_.notify_all();
    return changed_.wait_for(lock, 10s, [this] { return open_; });
  }
  bool wait_until_entered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return entered_ > 0; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool open_ = false;
};

class Listener : public ::testing::Test {
 protected:
  Router routes() {
    return Router({
        {"/", {"GET"}, [](const Request&) { return text_reply(200, "index"); }},
        {"/file",
         {"GET"},
         [this](const Request& r) {
           return static_file_reply(PathStyle::posix,
                                    query_parameters(r, {{"name", ""}})[0].get<std::string>(),
                                    folder.str());
         }},
        {"/work",
         {"GET"},
         [this](const Request& r) {
           int now = ++active;
           max_active = std::max(max_active.load(), now);
           handler_threads.insert(std::this_thread::get_id());
           std::this_thread::sleep_for(5ms);
           order.push_back(query_parameters(r, {{"id", ""}})[0].get<std::string>());
           --active;
           return text_reply(200, "worked");
         }},
        {"/later",
         {"GET"},
         [this](const Request& r) {
           auto limit = std::chrono::milliseconds(
               std::stoi(query_parameters(r, {{"ms", "10000"}})[0].get<std::string>()));
           DeferredReply deferred = defer_reply(limit, text_reply(503, "too late"));
           jobs.add(deferred.promise);
           return deferred.response;
         }},
        {"/held",
         {"GET"},
         [this](const Request&) {
           const bool opened = gate.pass();
           order.push_back("held");
           return text_reply(200, opened ? "let go" : "never let go");
         }},
        // A file reply as it stands, whatever the file is.
        {"/as-file",
         {"GET"},
         [this](const Request& r) {
           Response reply;
           reply.file =
               FileBody{(folder.path() / query_parameters(r, {{"name", ""}})[0].get<std::string>())
                            .string()};
           return reply;
         }},
    });
  }

  void TearDown() override {
    gate.open();
    server.reset();  // before the state its handlers use
  }

  void start(ServerLimits limits = {}) {
    app = routes();
    server = std::make_unique<TestServer>(app, limits);
  }

  TempDir folder;
  Router app;
  Gate gate;
  Jobs jobs;
  std::unique_ptr<TestServer> server;
  std::atomic<int> active{0}, max_active{0};
  std::vector<std::string> order;             // written by handlers alone
  std::set<std::thread::id> handler_threads;  // likewise
};

// Connections the program has not taken yet wait in the system's listen
// queue; past its length the kernel drops them, and each client waits a
// second to try again. Fifty clients reconnecting at once all fit.
TEST(ListenQueue, FiftyConnectionsWaitWhileNoneIsTakenYet) {
  namespace asio = boost::asio;
  Router router({{"/", {"GET"}, [](const Request&) { return text_reply(200, "index"); }}});
  HttpServer server(router, 0);  // listening, but run() not called: nothing is accepted
  asio::io_context io;
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.port());
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> sockets;
  int connected = 0;
  for (int i = 0; i < 50; ++i) {
    sockets.push_back(std::make_unique<asio::ip::tcp::socket>(io));
    sockets.back()->async_connect(endpoint, [&](boost::system::error_code ec) {
      if (!ec) ++connected;
    });
  }
  io.run_for(std::chrono::seconds(3));  // a dropped SYN is sent again after 1 s, then 3 s
  EXPECT_EQ(connected, 50);
}

TEST_F(Listener, IdleAndTricklingConnectionsDoNotHoldBackOthers) {
  start();  // the 10 s read limit
  asio::io_context ioc;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 5; ++i) {
    idle.emplace_back(ioc).connect({asio::ip::make_address("127.0.0.1"), server->port()});
  }
  // A slowloris client: one header byte at a time.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    asio::io_context own;
    tcp::socket socket(own);
    socket.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    const std::string text = "GET / HTTP/1.0\r\nX-Slow: " + std::string(200, 'a');
    for (std::size_t i = 0; i < text.size() && !stop; ++i) {
      boost::system::error_code ec;
      asio::write(socket, asio::buffer(&text[i], 1), ec);
      if (ec) break;
      std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(300ms);  // all of them open before the request

  Exchange normal(server->port(), get("/"));
  EXPECT_TRUE(normal.done_within(2s)) << "a normal request waited behind idle connections";
  EXPECT_EQ(normal.reply().status, 200);
  EXPECT_EQ(normal.reply().body, "index");
  stop = true;
  trickle.join();
}

TEST_F(Listener, AClientThatStopsReadingHoldsOnlyItself) {
  ServerLimits limits;
  limits.write_stall_timeout = 500ms;
  start(limits);
  // 256 MiB, far beyond what the socket buffers take.
  folder.write("huge.bin", "");
  std::filesystem::resize_file(folder.path() / "huge.bin", 256ull * 1024 * 1024);

  asio::io_context ioc;
  tcp::socket stalled(ioc);
  stalled.connect({asio::ip::make_address("127.0.0.1"), server->port()});
  asio::write(stalled, asio::buffer(get("/file?name=huge.bin")));
  std::this_thread::sleep_for(200ms);  // its reply fills the buffers and stalls

  Exchange other(server->port(), get("/"));
  EXPECT_TRUE(other.done_within(2s)) << "a request waited behind a client that reads nothing";
  EXPECT_EQ(other.reply().status, 200);

  // After the stall limit the stalled connection is ended: what it can still
  // read is what was buffered, far less than the file, and then the end.
  std::this_thread::sleep_for(1500ms);
  std::size_t received = 0;
  boost::system::error_code ec;
  std::vector<char> buffer(1 << 20);
  while (!ec) received += stalled.read_some(asio::buffer(buffer), ec);
  EXPECT_LT(received, 64u * 1024 * 1024);
}

TEST_F(Listener, HandlersRunOneAtATimeInTheOrderRequestsBecameComplete) {
  start();
  asio::io_context ioc;
  tcp::socket first(ioc);
  first.connect({asio::ip::make_address("127.0.0.1"), server->port()});
  asio::write(first, asio::buffer(std::string("GET /work?id=first HTTP/1.0\r\n")));
  std::this_thread::sleep_for(100ms);

  // The second connection's request is complete first and is handled first.
  Exchange second(server->port(), get("/work?id=second"));
  ASSERT_TRUE(second.done_within(2s));
  asio::write(first, asio::buffer(std::string("\r\n")));
  std::string raw;
  boost::system::error_code ec;
  char buffer[4096];
  while (!ec) raw.append(buffer, first.read_some(asio::buffer(buffer), ec));
  EXPECT_EQ(testing::parse_reply(raw).body, "worked");
  EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));

  // Many at once: never two handlers together, all on one thread.
  std::vector<std::thread> clients;
  for (int i = 0; i < 16; ++i) {
    clients.emplace_back([this, i] { server->send_raw(get("/work?id=" + std::to_string(i))); });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(order.size(), 18u);
  EXPECT_EQ(max_active, 1);
  EXPECT_EQ(handler_threads.size(), 1u);
}

TEST_F(Listener, ALongHandlerHoldsUpNeitherReadyRepliesNorNewConnections) {
  start();
  Exchange waiting(server->port(), get("/later"));
  ASSERT_TRUE(jobs.wait_for_one());
  Exchange held(server->port(), get("/held"));
  ASSERT_TRUE(gate.wait_until_entered());

  // While the handler is held: a job's reply is written to its client...
  std::thread([promises = jobs.take()] {
    promises.front().fulfil(text_reply(200, "made by the job"));
  }).join();
  EXPECT_TRUE(waiting.done_within(2s)) << "a ready reply waited for a running handler";
  EXPECT_EQ(waiting.reply().body, "made by the job");

  // ...and new connections are accepted and read: their requests queue in
  // the order they became complete, and one refused before any handler is
  // answered at once.
  asio::io_context ioc;
  tcp::socket third(ioc);
  third.connect({asio::ip::make_address("127.0.0.1"), server->port()});
  asio::write(third, asio::buffer(std::string("GET /work?id=third HTTP/1.0\r\n")));
  Exchange second(server->port(), get("/work?id=second"));
  Exchange refused(server->port(), "NOT HTTP AT ALL\r\n\r\n");
  EXPECT_TRUE(refused.done_within(2s)) << "no connection was read while a handler ran";
  EXPECT_EQ(refused.reply().status, 400);
  asio::write(third, asio::buffer(std::string("\r\n")));
  EXPECT_FALSE(second.done_within(100ms));

  gate.open();
  ASSERT_TRUE(held.done_within(2s));
  EXPECT_EQ(held.reply().body, "let go");
  ASSERT_TRUE(second.done_within(2s));
  EXPECT_EQ(second.reply().body, "worked");
  std::string raw;
  boost::system::error_code ec;
  asio::read(third, asio::dynamic_buffer(raw), ec);
  EXPECT_EQ(testing::parse_reply(raw).body, "worked");
  EXPECT_EQ(order, (std::vector<std::string>{"held", "second", "third"}));
}

TEST_F(Listener, ServesOnWhileEveryOpenConnectionIsWithTheHandler) {
  ServerLimits limits;
  limits.max_connections = 1;  // nothing is accepted meanwhile: the I/O thread has nothing to do
  start(limits);
  Exchange held(server->port(), get("/held"));
  ASSERT_TRUE(gate.wait_until_entered());
  gate.open();
  ASSERT_TRUE(held.done_within(2s)) << "the listener stopped while the handler ran";
  EXPECT_EQ(held.reply().body, "let go");
  Exchange next(server->port(), get("/"));
  ASSERT_TRUE(next.done_within(2s));
  EXPECT_EQ(next.reply().body, "index");
}

TEST_F(Listener, APendingReplyIsSentWhenItsJobCompletesAndOthersGoOnMeanwhile) {
  start();
  Exchange waiting(server->port(), get("/later"));
  ASSERT_TRUE(jobs.wait_for_one());

  Exchange other(server->port(), get("/"));
  EXPECT_TRUE(other.done_within(2s)) << "the server waited for the job";
  EXPECT_EQ(other.reply().body, "index");
  EXPECT_FALSE(waiting.done_within(100ms));

  std::thread job(
      [promises = jobs.take()] { promises.front().fulfil(text_reply(200, "made by the job")); });
  job.join();
  ASSERT_TRUE(waiting.done_within(2s));
  RawReply reply = waiting.reply();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "made by the job");
  EXPECT_EQ(reply.headers["x-frame-options"], "DENY");
}

TEST_F(Listener, APendingReplyThatIsLateOrDroppedStillGetsAnAnswer) {
  start();
  {
    Exchange late(server->port(), get("/later?ms=100"));
    ASSERT_TRUE(jobs.wait_for_one());
    ASSERT_TRUE(late.done_within(2s));
    EXPECT_EQ(late.reply().status, 503);
    EXPECT_EQ(late.reply().body, "too late");
    // The job's reply after the limit is dropped.
    for (const ReplyPromise& p : jobs.take()) p.fulfil(text_reply(200, "after the limit"));
  }
  {
    Exchange dropped(server->port(), get("/later"));
    ASSERT_TRUE(jobs.wait_for_one());
    std::thread([promises = jobs.take()] {}).join();  // the job ends without a reply
    ASSERT_TRUE(dropped.done_within(2s));
    EXPECT_EQ(dropped.reply().status, 500);
  }
  EXPECT_EQ(server->request("GET", "/").status, 200);
}

TEST_F(Listener, AJobMayFinishAfterTheServiceHasStopped) {
  start();
  std::vector<ReplyPromise> promises;
  {
    Exchange waiting(server->port(), get("/later"));
    ASSERT_TRUE(jobs.wait_for_one());
    promises = jobs.take();
    server.reset();  // stopped and destroyed with the reply outstanding
    EXPECT_TRUE(waiting.done_within(2s));
    EXPECT_EQ(waiting.reply().raw, "");
    EXPECT_EQ(waiting.reply().status, 0);
  }
  std::thread([&promises] { promises.front().fulfil(text_reply(200, "nobody waits")); }).join();
}

TEST_F(Listener, AClientThatHangsUpWhileItsReplyIsPendingFreesItsConnection) {
  ServerLimits limits;
  limits.max_connections = 1;
  start(limits);
  {
    asio::io_context ioc;
    tcp::socket gone(ioc);
    gone.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    asio::write(gone, asio::buffer(get("/later")));  // a job that takes its 10 s
    ASSERT_TRUE(jobs.wait_for_one());
  }
  Exchange next(server->port(), get("/"));
  EXPECT_TRUE(next.done_within(2s))
      << "the hung-up client kept the one connection until its job ended";
  EXPECT_EQ(next.reply().body, "index");

  // The job goes on to its end; its reply has nobody to go to.
  std::thread([promises = jobs.take()] {
    promises.front().fulfil(text_reply(200, "for nobody"));
  }).join();
  Exchange after(server->port(), get("/"));
  ASSERT_TRUE(after.done_within(2s));
  EXPECT_EQ(after.reply().body, "index");
}

TEST_F(Listener, HandlersOfClientsThatHungUpStillRunToTheirEnd) {
  start();
  {
    asio::io_context ioc;
    tcp::socket running(ioc), queued(ioc);
    running.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    asio::write(running, asio::buffer(get("/held")));
    ASSERT_TRUE(gate.wait_until_entered());
    queued.connect({asio::ip::make_address("127.0.0.1"), server->port()});
    asio::write(queued, asio::buffer(get("/work?id=queued")));
    Exchange read(server->port(), "NOT HTTP AT ALL\r\n\r\n");  // the queued request has been read
    ASSERT_TRUE(read.done_within(2s));
  }  // both clients close: an edit or a delete they asked for is not undone by it
  gate.open();
  Exchange after(server->port(), get("/work?id=after"));
  ASSERT_TRUE(after.done_within(2s));
  EXPECT_EQ(order, (std::vector<std::string>{"held", "queued", "after"}));
}

TEST_F(Listener, AHalfClosedClientGetsItsReplyUnlessItWaitsForAJob) {
  start();
  struct Case {
    std::string target;
    int status;
    std::string body;
  } cases[] = {
      {"/", 200, "index"},
      {"/work?id=half", 200, "worked"},
      {"/later", 0, ""},  // the end of its input drops the wait: closed without a reply
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Exchange half(server->port(), get(c.target), true);
    ASSERT_TRUE(half.done_within(2s));
    EXPECT_EQ(half.reply().status, c.status);
    EXPECT_EQ(half.reply().body, c.body);
  }
  ASSERT_EQ(jobs.take().size(), 1u);  // the job was handed its promise all the same
}

#ifndef _WIN32
TEST_F(Listener, AFileReplyThatIsNoRegularFileIsNotFoundAndHoldsUpNothing) {
  start();
  folder.write("plain.txt", "plain bytes");
  const std::string fifo = (folder.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Lets go of an open that waits for a writer, so a listener that opens
  // the FIFO as it stands fails the checks below instead of hanging.
  struct Writer {
    std::string path;
    ~Writer() {
      int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  } writer{fifo};

  // From a handler, and from a job on its own thread.
  for (bool by_job : {false, true}) {
    SCOPED_TRACE(by_job ? "a job's reply" : "a handler's reply");
    for (const char* name : {"fifo", "plain.txt"}) {
      SCOPED_TRACE(name);
      const std::string path = (folder.path() / name).string();
      Exchange exchange(server->port(),
                        get(by_job ? "/later" : std::string("/as-file?name=") + name));
      if (by_job) {
        ASSERT_TRUE(jobs.wait_for_one());
        std::thread([&path, promises = jobs.take()] {
          Response reply;
          reply.file = FileBody{path};
          promises.front().fulfil(reply);
        }).join();
      }
      EXPECT_TRUE(exchange.done_within(2s)) << "the listener waited on the file's open";
      Exchange other(server->port(), get("/"));
      EXPECT_TRUE(other.done_within(2s));
      EXPECT_EQ(other.reply().body, "index");
      const bool plain = std::string(name) == "plain.txt";
      EXPECT_EQ(exchange.reply().status, plain ? 200 : 404);
      if (plain) {
        EXPECT_EQ(exchange.reply().body, "plain bytes");
      }
    }
  }
}
#endif

TEST_F(Listener, StopsAcceptingAtTheBoundOfOpenConnectionsUntilOneCloses) {
  ServerLimits limits;
  limits.max_connections = 2;
  limits.idle_yield_after = 10s;  // the idle ones do not give way here
  start(limits);
  asio::io_context ioc;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 2; ++i) {
    idle.emplace_back(ioc).connect({asio::ip::make_address("127.0.0.1"), server->port()});
  }
  std::this_thread::sleep_for(200ms);  // both accepted

  // The kernel queues the third connection; the server leaves it waiting.
  Exchange third(server->port(), get("/"));
  EXPECT_FALSE(third.done_within(300ms));
  idle[0].close();
  EXPECT_TRUE(third.done_within(2s));
  EXPECT_EQ(third.reply().status, 200);
}

TEST_F(Listener, AtTheBoundTheLongestIdleConnectionGivesWayToAWaitingOne) {
  ServerLimits limits;
  limits.max_connections = 2;
  limits.idle_yield_after = 100ms;
  start(limits);  // the 10 s read limit: whoever waits for it fails below
  // Both slots: one connection that sends nothing, then a slowloris client
  // with part of a request, idle since its last byte.
  Exchange silent(server->port(), "");
  std::this_thread::sleep_for(50ms);
  Exchange partial(server->port(), "GET / HTTP/1.0\r\nX-Slow: a");
  std::this_thread::sleep_for(50ms);

  Exchange first(server->port(), get("/"));
  ASSERT_TRUE(first.done_within(3s)) << "a request waited behind idle connections";
  EXPECT_EQ(first.reply().body, "index");
  EXPECT_TRUE(silent.done_within(2s)) << "the longest idle connection was not the one closed";
  EXPECT_EQ(silent.reply().raw, "");
  EXPECT_FALSE(partial.done_within(200ms));

  // The slots full again, with a connection newer than the partial request.
  Exchange fresh(server->port(), "");
  std::this_thread::sleep_for(50ms);
  Exchange second(server->port(), get("/"));
  ASSERT_TRUE(second.done_within(3s));
  EXPECT_EQ(second.reply().body, "index");
  EXPECT_TRUE(partial.done_within(2s)) << "a partial request kept its slot though idle longest";
  EXPECT_EQ(partial.reply().raw, "");
  EXPECT_FALSE(fresh.done_within(200ms));
}

TEST_F(Listener, AtTheBoundNoConnectionWithARequestInHandGivesWay) {
  ServerLimits limits;
  limits.max_connections = 2;
  limits.idle_yield_after = 50ms;
  start(limits);
  // Both slots: a reply pending on a job, and a request with its handler.
  Exchange waiting(server->port(), get("/later"));
  ASSERT_TRUE(jobs.wait_for_one());
  Exchange held(server->port(), get("/held"));
  ASSERT_TRUE(gate.wait_until_entered());

  Exchange next(server->port(), get("/"));
  EXPECT_FALSE(next.done_within(500ms)) << "a connection with a request in hand gave way";
  std::thread([promises = jobs.take()] {
    promises.front().fulfil(text_reply(200, "made by the job"));
  }).join();
  ASSERT_TRUE(waiting.done_within(2s));
  EXPECT_EQ(waiting.reply().body, "made by the job");
  // Its request now waits only behind the handler in hand.
  gate.open();
  ASSERT_TRUE(held.done_within(2s));
  EXPECT_EQ(held.reply().body, "let go");
  ASSERT_TRUE(next.done_within(2s)) << "the freed slots were not given to the waiting connection";
  EXPECT_EQ(next.reply().body, "index");
}

}  // namespace
}  // namespace mirval
