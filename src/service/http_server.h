#pragma once

// The listener: many connections read at once, one request handled at a
// time, each reply in HTTP/1.0 form and its connection closed after it.
//
// Connections are accepted at once and read side by side, up to a bound of
// open connections. When every slot is taken and another connection waits,
// the connection idle longest gives up its slot to it, once it has sent no
// byte for the idle limit (1 s): only one still reading its request, having
// sent nothing or part of one (idle since its last byte). A connection with
// a complete request, a pending reply or a reply being written is never
// closed for another; while none may give way, the waiting connection waits
// for a slot to free. Each has its own limits: the whole request within the
// read limit, else it is closed; headers over 16 KiB or a body over 1 MiB
// get 413 and never reach a handler. A complete request joins one queue,
// and the handlers run one at a time, in the order their requests became
// complete, on the listener's handler thread, so handlers and engine
// operations never run at once. (The thumbnail workers run the preview
// readers and the image library beside it; the readers hold no state, so
// that is safe.) Accepting, reading and writing go on meanwhile on the I/O
// thread, the one that calls run(): a long handler holds up the handlers
// behind it, never another connection's reply. A file reply's file is
// opened off the I/O thread.
// Replies are written step by step (files in 256 KiB steps); a write that
// makes no progress within the stall limit ends its connection, so a client
// that reads slowly holds only itself. A handler may hand back a pending
// reply (service/pending_reply.h), which is sent when its job completes it;
// the other requests go on meanwhile. A client that hangs up while its
// reply is pending frees its connection at once; the job goes on.
//
// The request policy (service/request_policy.h) refuses other hosts and
// origins and cross-site requests; every reply carries the headers that
// forbid framing. Nothing is printed.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "service/router.h"

namespace mirval {

inline constexpr unsigned short PORT = 53830;

struct ServerLimits {
  std::chrono::milliseconds read_timeout{10000};         // to deliver a whole request
  std::chrono::milliseconds write_stall_timeout{30000};  // per write step
  std::size_t header_limit = std::size_t{16} * 1024;
  std::uint64_t body_limit = std::uint64_t{1024} * 1024;
  std::size_t max_connections = 64;
  // A reading connection that has sent nothing for this long gives up its
  // slot to a waiting one when every slot is taken.
  std::chrono::milliseconds idle_yield_after{1000};
};

class HttpServer {
 public:
  // Binds and listens on 127.0.0.1:port (0 picks a free port) with the
  // system's longest listen queue. Throws std::system_error when it cannot
  // listen.
  HttpServer(const Router& router, unsigned short port, ServerLimits limits = {});
  // Closes every connection; pending replies completed later are dropped.
  // Waits for the handler in hand, if any, and drops those queued. Call it
  // once run() has returned, never from a handler.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  unsigned short port() const;

  // Serves until stop() is called. The calling thread is the I/O thread;
  // the handlers run on the handler thread, never on this one.
  void run();
  // Ends run() from any thread, a handler's included; the handler thread
  // ends after the handler in hand, and the destructor joins it.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Serves `router` on 127.0.0.1:PORT until the process ends. When the port
// cannot be taken it returns at once and says nothing.
void start_http_server(const Router& router);

}  // namespace mirval
