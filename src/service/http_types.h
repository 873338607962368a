#pragma once

// The service's own request and response records. Handlers are pure
// functions from a Request to a Response, so routing, parameter rules and
// replies are tested without sockets; the listener alone speaks HTTP.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace mirval {

struct Request {
  std::string method;         // "GET", "HEAD", "POST", ...
  std::string path;           // percent-decoded, valid UTF-8
  std::string query;          // the raw text after "?", empty when none
  std::string content_type;   // the Content-Type header, empty when absent
  std::string if_none_match;  // the If-None-Match header, empty when absent
  std::string body;
};

// A file that a reply sends from disk. `opened`, where the handler set it,
// is the file already open and checked as a regular file
// (Platform::open_for_reading), with the size it had then: the bytes are
// read from that open file, never from whatever `path` names by the time
// the reply is written. Without it the listener opens `path` off its I/O
// thread, where the reply is made (a handler's on the handler thread, a
// job's on the job's thread), through the platform, and sends it only when
// it is a regular file.
struct FileBody {
  std::string path;
  std::shared_ptr<ReadableFile> opened{};
};

class PendingReply;  // service/pending_reply.h

struct Response {
  unsigned status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // further headers
  std::string body;
  std::optional<FileBody> file;  // when set, the body is this file's bytes
  // When set, the reply is not this one but the one a job completes later
  // (see defer_reply); the other members are not sent.
  std::shared_ptr<PendingReply> pending;
};

// A failure that has its own status: raised by a handler's frame (a body
// that is not JSON) and answered with that status and text.
class HttpError : public std::runtime_error {
 public:
  HttpError(unsigned status, const std::string& text) : std::runtime_error(text), status_(status) {}
  unsigned status() const { return status_; }

 private:
  unsigned status_;
};

// A short text reply of the service's own (errors, "Not Found").
Response text_reply(unsigned status, std::string text);

// A JSON reply with status 200, Content-Type "application/json", in the
// reply text form.
Response json_reply(std::string json_text);

}  // namespace mirval
