#pragma once

// The listener: one connection at a time, one request per connection, the
// reply in HTTP/1.0 form and the connection closed after it.
//
// A connection that sends no complete request within the read limit is
// closed; headers over 16 KiB or a body over 1 MiB get 413 and never reach a
// handler. Requests whose Host names anything but this service, or whose
// Origin names another origin, get 403: the API deletes and rewrites files,
// so a page elsewhere must not reach it by DNS rebinding or a cross-site
// form. Nothing is printed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "service/router.h"

namespace mirval {

inline constexpr unsigned short PORT = 53830;

struct ServerLimits {
  std::chrono::milliseconds read_timeout{10000};
  std::chrono::milliseconds write_timeout{120000};
  std::size_t header_limit = 16 * 1024;
  std::uint64_t body_limit = 1024 * 1024;
};

class HttpServer {
 public:
  // Binds and listens on 127.0.0.1:port (0 picks a free port) with a backlog
  // of 5. Throws std::system_error when it cannot listen.
  HttpServer(const Router& router, unsigned short port, ServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  unsigned short port() const;

  // Serves until stop() is called. Runs on the calling thread.
  void run();
  // Ends run() from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Serves `router` on 127.0.0.1:PORT until the process ends. When the port
// cannot be taken it returns at once and says nothing.
void start_http_server(const Router& router);

}  // namespace mirval
