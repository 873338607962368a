#pragma once

// A reply completed later, by a job on another thread.
//
// A handler that hands its work to a job returns the `response` of
// defer_reply at once and gives the `promise` to the job. The listener goes
// on with other requests meanwhile and sends the reply when the job fulfils
// the promise, from whatever thread; it never waits for the job, since the
// fulfilled reply is posted to the listener's own thread. The first reply
// wins: the job's, or `on_timeout` once `limit` has passed since the handler
// returned. A promise whose every copy is dropped unfulfilled answers 500,
// so a lost job cannot hold a connection open.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "service/http_types.h"

namespace mirval {

// The state shared by the listener and the job.
class PendingReply {
 public:
  PendingReply(std::chrono::milliseconds limit, Response on_timeout);

  // Any thread. Gives the reply unless one was given already or nobody
  // waits any longer; says whether this one counted.
  bool fulfil(Response response);

  // The listener's end, on its own thread. `deliver` gets the reply once:
  // at once when it is already there, else from the fulfilling thread,
  // inside this object's lock, so it must only pass the reply on (post it),
  // never do the work of sending it.
  void await(std::function<void(Response)> deliver);

  // Nobody waits any longer (the connection closed, the service stops):
  // later replies are dropped. When this returns, no `deliver` call runs
  // and none will.
  void abandon();

  std::chrono::milliseconds limit() const { return limit_; }
  const Response& timeout_reply() const { return on_timeout_; }

 private:
  const std::chrono::milliseconds limit_;
  const Response on_timeout_;
  std::mutex mutex_;
  bool given_ = false;
  bool abandoned_ = false;
  std::optional<Response> reply_;
  std::function<void(Response)> deliver_;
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
