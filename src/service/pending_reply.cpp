#include "service/pending_reply.h"

namespace mirval {

PendingReply::PendingReply(std::chrono::milliseconds limit, Response on_timeout)
    : limit_(limit), on_timeout_(std::move(on_timeout)) {}

bool PendingReply::fulfil(Response response) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (given_ || abandoned_) return false;
  given_ = true;
  if (deliver_) {
    auto deliver = std::move(deliver_);
    deliver_ = nullptr;
    deliver(std::move(response));
  } else {
    reply_ = std::move(response);
  }
  return true;
}

void PendingReply::await(std::function<void(Response)> deliver) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (abandoned_) return;
  if (reply_) {
    Response response = std::move(*reply_);
    reply_.reset();
    deliver(std::move(response));
    return;
  }
  deliver_ = std::move(deliver);
}

void PendingReply::abandon() {
  std::lock_guard<std::mutex> lock(mutex_);
  abandoned_ = true;
  deliver_ = nullptr;
  reply_.reset();
}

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
