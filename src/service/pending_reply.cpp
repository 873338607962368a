#include "service/pending_reply.h"

#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace mirval {

namespace {

namespace beast = boost::beast;

#ifndef _WIN32
// Opened without waiting and kept only when it is a regular file: an open
// for reading of a FIFO would otherwise wait for a writer, and a device may
// never end.
beast::file open_regular_file(const std::string& path, beast::error_code& ec) {
  beast::file file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    ec.assign(errno, beast::system_category());
    return file;
  }
  file.native_handle(fd);  // closed with `file` from here on
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ec.assign(errno, beast::system_category());
    return beast::file();
  }
  if (!S_ISREG(status.st_mode)) {
    ec = boost::system::errc::make_error_code(boost::system::errc::not_supported);
    return beast::file();
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ec.assign(errno, beast::system_category());
    return beast::file();
  }
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);  // read once, front to back
#endif
  ec = {};
  return file;
}
#endif

}  // namespace

ReadyReply make_ready(Response response) {
  ReadyReply ready;
  if (response.file) {
    const std::string& path = response.file->path;
    beast::error_code ec;
    beast::file file;
    // No file has a NUL in its name, and the system call would stop at it.
    if (path.find('\0') != std::string::npos) {
      ec = boost::system::errc::make_error_code(boost::system::errc::no_such_file_or_directory);
    } else {
#ifdef _WIN32
      file.open(path.c_str(), beast::file_mode::scan, ec);
#else
      file = open_regular_file(path, ec);
#endif
    }
    if (ec) {
      ready.response = text_reply(404, "Not Found: no such file.");
      return ready;
    }
    ready.file = std::move(file);
  }
  ready.response = std::move(response);
  return ready;
}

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
  ReadyReply ready = std::move(*on_timeout_);
  on_timeout_.reset();
  return give(std::move(ready));
}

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
