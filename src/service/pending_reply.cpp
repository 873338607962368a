/*
 * Hands one reply from a job to whoever awaits it, whichever side comes first. A job's reply, a
 * timeout and an abandonment compete under one mutex: the first to take effect settles the
 * outcome, and later replies are dropped. Files are opened before that mutex is taken, so a slow
 * open does not block the other calls.
 */
#include "service/pending_reply.h"

#include <string>

namespace mirval {

ReadyReply make_ready(Response response) {
  ReadyReply ready;
  if (response.file) {
    if (response.file->opened) {
      ready.file = response.file->opened;
    } else {
      // A failed open replaces the whole response with the 404, its status and headers included.
      OpenedFile opened = default_platform().open_for_reading(response.file->path);
      if (!opened.status.ok) {
        ready.response = text_reply(404, "Not Found: no such file.");
        return ready;
      }
      ready.file = std::move(opened.file);
    }
  }
  ready.response = std::move(response);
  return ready;
}

// The timeout reply is made ready here, its file opened too, so time_out has nothing left to open.
PendingReply::PendingReply(std::chrono::milliseconds limit, Response on_timeout)
    : limit_(limit), on_timeout_(make_ready(std::move(on_timeout))) {}

bool PendingReply::still_wanted() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !given_ && !abandoned_;
}

bool PendingReply::fulfil(Response response) {
  // Nothing is opened for a reply that nobody takes any longer; a reply
  // given meanwhile still wins over this one below.
  if (!still_wanted()) return false;
  ReadyReply ready = make_ready(std::move(response));
  std::lock_guard<std::mutex> lock(mutex_);
  return give(std::move(ready));
}

bool PendingReply::time_out() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!on_timeout_) return false;
  // Moved out first, because give() resets on_timeout_.
  ReadyReply ready = std::move(*on_timeout_);
  on_timeout_.reset();
  return give(std::move(ready));
}

// The caller must hold mutex_. It stays held while deliver runs, so deliver must not call back
// into this object: the mutex is not recursive.
bool PendingReply::give(ReadyReply reply) {
  if (given_ || abandoned_) return false;
  given_ = true;
  on_timeout_.reset();  // its file, if any, is not needed any longer
  if (deliver_) {
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    deliver(std::move(reply));
  } else {
    reply_ = std::move(reply);
  }
  return true;
}

void PendingReply::await(std::function<void(ReadyReply)> deliver) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (abandoned_) return;
  // The job finished before anyone waited; its stored reply goes out at once, on the calling
  // thread.
  if (reply_) {
    ReadyReply reply = std::move(*reply_);
    reply_.reset();
    deliver(std::move(reply));
    return;
  }
  deliver_ = std::move(deliver);
}

void PendingReply::abandon() {
  std::lock_guard<std::mutex> lock(mutex_);
  abandoned_ = true;
  deliver_ = nullptr;
  reply_.reset();
  on_timeout_.reset();
}

// Copies of a promise share one guard. When the last copy goes, the 500 is offered, and give()
// refuses it if a reply was already given.
struct ReplyPromise::Guard {
  std::shared_ptr<PendingReply> state;
  ~Guard() { state->fulfil(text_reply(500, "Internal Server Error: the reply was never made.")); }
};

void ReplyPromise::fulfil(Response response) const { guard_->state->fulfil(std::move(response)); }

DeferredReply defer_reply(std::chrono::milliseconds limit, Response on_timeout) {
  DeferredReply out;
  auto state = std::make_shared<PendingReply>(limit, std::move(on_timeout));
  out.response.pending = state;
  out.promise.guard_ = std::make_shared<ReplyPromise::Guard>();
  out.promise.guard_->state = std::move(state);
  return out;
}

}  // namespace mirval
