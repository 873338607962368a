#pragma once

// A server running on a free loopback port for one test, and a raw HTTP
// client that sends exact bytes and reads the whole reply until the server
// closes the connection.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "service/http_server.h"
#include "service/router.h"

namespace mirval::testing {

struct RawReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string raw;
};

class TestServer {
 public:
  explicit TestServer(const Router& router, ServerLimits limits = {});
  ~TestServer();
  unsigned short port() const { return server_->port(); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port()); }

  // Sends `bytes` as they stand and reads until the server closes.
  RawReply send_raw(const std::string& bytes) const;
  // A well-formed request with Host set to this server.
  RawReply request(const std::string& method, const std::string& target,
                   const std::string& body = "", const std::string& content_type = "",
                   const std::string& extra_headers = "") const;

 private:
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
};

// The reply in `raw`, read by Beast's parser; status 0 and nothing else when
// its header is not a well-formed HTTP reply header. `reply_to_head` tells
// that no body follows the header whatever its Content-Length says.
RawReply parse_reply(const std::string& raw, bool reply_to_head = false);

// Sends `bytes` to 127.0.0.1:port as they stand and reads until the server
// closes; nullopt when nothing accepts the connection or nothing comes back.
std::optional<RawReply> send_to_port(unsigned short port, const std::string& bytes);

// Percent-encodes every byte but the unreserved ones, as the page does.
std::string url_encode(const std::string& text);

}  // namespace mirval::testing
