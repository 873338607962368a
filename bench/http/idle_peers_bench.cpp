// How long a normal request takes while idle and slowloris clients hold the
// listener's connections. The program's listener on a free loopback port,
// with its default limits (64 connections, 10 s read limit, 1 s idle limit),
// answering GET / with a short text; in the same process:
//
//   idle       IDLE clients that connect and send nothing;
//   slowloris  SLOW clients that send "GET / HTTP/1.0\r\nX-Slow: " and then
//              one byte every 2 s, never ending their headers;
//   normal     one GET / every 100 ms, on a connection of its own, once all
//              of the above have started connecting: the time from connect
//              to the reply's last byte.
//
// Neither kind of client connects again once closed. With "keep" as the
// third argument the idle limit is set past the read limit, so no idle
// connection gives way: the listener as it was before idle ones did.
// Prints the normal requests' count, failures, how many took over 100 ms,
// median, 95th percentile and maximum, in ms, then each one over 100 ms and
// when in the run it ended.
//
// Usage: idle_peers_bench IDLE SLOW SECONDS [keep]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include "service/http_server.h"
#include "service/router.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A client that holds a connection: silent, or trickling a header.
class Peer : public std::enable_shared_from_this<Peer> {
 public:
  Peer(asio::io_context& ioc, bool trickle) : socket_(ioc), timer_(ioc), trickle_(trickle) {}
  void start(const tcp::endpoint& at) {
    socket_.async_connect(at, [self = shared_from_this()](boost::system::error_code ec) {
      if (ec) return;
      self->read();
      if (self->trickle_) self->send("GET / HTTP/1.0\r\nX-Slow: ");
    });
  }

 private:
  // Notices the listener's close and stops trickling.
  void read() {
    socket_.async_read_some(asio::buffer(scratch_),
                            [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                              if (ec) {
                                self->timer_.cancel();
                                return;
                              }
                              self->read();
                            });
  }
  void send(std::string text) {
    auto bytes = std::make_shared<std::string>(std::move(text));
    asio::async_write(socket_, asio::buffer(*bytes),
                      [self = shared_from_this(), bytes](boost::system::error_code ec,
                                                         std::size_t) {
                        if (ec) return;
                        self->timer_.expires_after(std::chrono::seconds(2));
                        self->timer_.async_wait([self](boost::system::error_code wait_ec) {
                          if (!wait_ec && self->socket_.is_open()) self->send("a");
                        });
                      });
  }
  tcp::socket socket_;
  asio::steady_timer timer_;
  bool trickle_;
  char scratch_[512];
};

// One GET / on a connection of its own; the time to its reply's last byte,
// or a negative number when it failed.
double normal_request(unsigned short port) {
  const auto start = Clock::now();
  try {
    asio::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    asio::write(socket, asio::buffer(request));
    std::string reply;
    boost::system::error_code ec;
    asio::read(socket, asio::dynamic_buffer(reply), ec);
    if (reply.rfind("HTTP/1.0 200", 0) != 0) return -1;
  } catch (const std::exception&) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: idle_peers_bench IDLE SLOW SECONDS [keep]\n");
    return 2;
  }
  const int idle = std::atoi(argv[1]);
  const int slow = std::atoi(argv[2]);
  const int seconds = std::atoi(argv[3]);
  const bool keep = argc > 4 && std::string(argv[4]) == "keep";

  mirval::Router router(
      {{"/", {"GET"}, [](const mirval::Request&) { return mirval::text_reply(200, "index"); }}});
  mirval::ServerLimits limits;
  if (keep) limits.idle_yield_after = std::chrono::hours(1);
  mirval::HttpServer server(router, 0, limits);
  const unsigned short port = server.port();
  std::thread serving([&server] { server.run(); });

  asio::io_context clients;
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), port);
  for (int i = 0; i < idle + slow; ++i) std::make_shared<Peer>(clients, i >= idle)->start(at);
  auto work = asio::make_work_guard(clients);
  std::thread peers([&clients] { clients.run(); });

  std::vector<double> times;
  std::vector<std::pair<double, double>> slow_at;  // over 100 ms, and when in the run
  int failed = 0;
  const auto begin = Clock::now();
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    const auto next = Clock::now() + std::chrono::milliseconds(100);
    const double ms = normal_request(port);
    if (ms < 0) {
      ++failed;
    } else {
      times.push_back(ms);
      if (ms > 100) {
        slow_at.emplace_back(ms, std::chrono::duration<double>(Clock::now() - begin).count());
      }
    }
    std::this_thread::sleep_until(next);
  }

  server.stop();
  serving.join();
  work.reset();
  clients.stop();
  peers.join();

  std::sort(times.begin(), times.end());
  auto at_share = [&times](double share) {
    if (times.empty()) return 0.0;
    return times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))];
  };
  const auto over = std::count_if(times.begin(), times.end(), [](double t) { return t > 100; });
  std::printf(
      "idle %d slowloris %d mode %s requests %zu failed %d over_100ms %td median %.1f p95 %.1f "
      "max %.1f\n",
      idle, slow, keep ? "keep" : "yield", times.size(), failed, over, at_share(0.5),
      at_share(0.95), times.empty() ? 0.0 : times.back());
  for (std::size_t i = 0; i < slow_at.size(); ++i)
    std::printf("slow %.1f at %.1f s\n", slow_at[i].first, slow_at[i].second);
  return 0;
}
