#pragma once

// A reply completed later, by a job on another thread.
//
// A handler that hands its work to a job returns the `response` of
// defer_reply at once and gives the `promise` to the job. The listener goes
// on with other requests meanwhile and sends the reply when the job fulfils
// the promise, from whatever thread; it never waits for the job, since the
// fulfilled reply is posted to the listener's I/O thread. The first reply
// wins: the job's, or `on_timeout` once `limit` has passed since the handler
// returned. A promise whose every copy is dropped unfulfilled answers 500,
// so a lost job cannot hold a connection open.
//
// A file reply's file is opened where the reply is made ready: a job's reply
// on the job's thread, the timeout reply on the handler's (where
// defer_reply is called), never on the I/O thread, which a slow disk would
// hold up for every connection.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/platform.h"
#include "service/http_types.h"

namespace mirval {

// A reply as the listener's I/O thread takes it: when `response.file` is
// set, `file` is that file, open for reading, and its bytes are what is sent.
struct ReadyReply {
  Response response;
  std::shared_ptr<ReadableFile> file;
};

// Opens the file of a file reply on the calling thread, unless the handler
// opened it already (FileBody::opened), through Platform::open_for_reading:
// only a regular file is taken, and the open never waits (a FIFO would
// block it until something writes); a file that cannot be opened so is
// answered 404. Any other reply passes unchanged.
ReadyReply make_ready(Response response);

// The state shared by the listener and the job.
class PendingReply {
 public:
  // Makes `on_timeout` ready at once, on the calling thread.
  PendingReply(std::chrono::milliseconds limit, Response on_timeout);

  // Any thread. Gives the reply unless one was given already or nobody
  // waits any longer; says whether this one counted. The reply is made
  // ready on the calling thread, outside the lock.
  bool fulfil(Response response);

  // Gives the timeout reply, unless a reply was given already or nobody
  // waits; says whether it counted. For the listener's timer: it opens
  // nothing.
  bool time_out();

  // The listener's end, on its I/O thread. `deliver` gets the reply once:
  // at once when it is already there, else from the fulfilling thread,
  // inside this object's lock, so it must only pass the reply on (post it),
  // never do the work of sending it.
  void await(std::function<void(ReadyReply)> deliver);

  // Nobody waits any longer (the connection closed, the service stops):
  // later replies are dropped. When this returns, no `deliver` call runs
  // and none will.
  void abandon();

  std::chrono::milliseconds limit() const { return limit_; }

 private:
  bool still_wanted();
  bool give(ReadyReply reply);  // with mutex_ held

  const std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::optional<ReadyReply> on_timeout_;
  bool given_ = false;
  bool abandoned_ = false;
  std::optional<ReadyReply> reply_;
  std::function<void(ReadyReply)> deliver_;
};

struct DeferredReply;

// The job's end. Copies share one reply; only the first fulfil of all of
// them counts.
class ReplyPromise {
 public:
  void fulfil(Response response) const;

 private:
  friend DeferredReply defer_reply(std::chrono::milliseconds, Response);
  struct Guard;
  std::shared_ptr<Guard> guard_;
};

struct DeferredReply {
  Response response;  // what the handler returns now
  ReplyPromise promise;
};

DeferredReply defer_reply(std::chrono::milliseconds limit, Response on_timeout);

}  // namespace mirval
