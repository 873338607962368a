// How long a reply that is ready waits to be written while a long handler
// runs. The long handler is a 90-degree turn of a 24 MP JPEG through
// /api/rotate (the program's engine and handler, a fresh copy each round),
// and beside it:
//
//   job        a deferred reply that a job fulfils 50 ms into the turn with
//              a 64 KiB file: the time from the job's fulfil to the
//              client's last byte, the wait itself;
//   thumbnail  GET /thumbnail?size=256 of a 12 MP photo not in the cache,
//              asked just before the turn, so that a worker makes it while
//              the turn runs: the time to its last byte, beside the same
//              request (another fresh copy) on the idle server.
//
// The program's listener, thumbnail service and cache, on a free loopback
// port. Each round prints one line of "key value" pairs; times in ms.
//
// Usage: reply_wait_bench PICTURE_24MP PHOTO_12MP WORK_DIR ROUNDS

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio.hpp>

#include "engine/mirval_engine.h"
#include "imaging/image_library.h"
#include "routes/api_handlers.h"
#include "routes/thumbnail_events.h"
#include "routes/thumbnail_route.h"
#include "service/http_server.h"
#include "service/pending_reply.h"
#include "thumbnails/thumbnail_maker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace mirval;
using namespace std::chrono_literals;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// One request on its own connection, read to the end; the moment of its
// last byte. Anything but 200 ends the bench.
Clock::time_point fetch(unsigned short port, const std::string& request_text) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(socket, asio::buffer(request_text));
  std::string raw;
  boost::system::error_code ec;
  asio::read(socket, asio::dynamic_buffer(raw), ec);
  const Clock::time_point end = Clock::now();
  if (raw.compare(0, 12, "HTTP/1.0 200") != 0) {
    std::fprintf(stderr, "unexpected reply to %.60s: %.60s\n", request_text.c_str(), raw.c_str());
    std::exit(1);
  }
  return end;
}

std::string get(const std::string& target) { return "GET " + target + " HTTP/1.0\r\n\r\n"; }

std::string rotate(const std::string& path) {
  const std::string body = "{\"path\": \"" + path + "\", \"degrees\": 90}";  // plain ASCII paths
  return "POST /api/rotate HTTP/1.0\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Moments the handlers mark, waited for by the bench (bounded: a stalled
// listener ends the bench instead of hanging it).
class Marks {
 public:
  void mark(std::optional<Clock::time_point>& slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    slot = Clock::now();
    changed_.notify_all();
  }
  Clock::time_point wait(std::optional<Clock::time_point>& slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, 60s, [&] { return slot.has_value(); })) {
      std::fprintf(stderr, "reply_wait_bench: a handler never ran\n");
      std::exit(1);
    }
    return *slot;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    turn_started.reset();
    turn_ended.reset();
    thumbnail_handled.reset();
    job_handed.reset();
  }
  std::optional<Clock::time_point> turn_started, turn_ended, thumbnail_handled, job_handed;
  std::optional<ReplyPromise> promise;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PICTURE_24MP PHOTO_12MP WORK_DIR ROUNDS\n", argv[0]);
    return 2;
  }
  const fs::path picture = argv[1], photo = argv[2], work = argv[3];
  const int rounds = std::atoi(argv[4]);
  fs::create_directories(work / "program");
  fs::create_directories(work / "photos");
  const fs::path turned = work / "turned.jpg", reply_file = work / "reply.bin";
  std::ofstream(reply_file, std::ios::binary) << std::string(64 * 1024, 'x');

  ThumbnailMaker thumbnails(default_platform(), default_image_library(),
                            {.cache_root = (work / "cache" / "thumbnails").string()});
  ThumbnailEvents thumbnail_events(thumbnails);
  MirvalEngine engine(Services{.observer = &thumbnail_events}, (work / "program").string());
  Marks marks;
  Router router({
      {"/api/rotate",
       {"POST"},
       [&](const Request& r) {
         marks.mark(marks.turn_started);
         Response reply = api_rotate(engine, r);
         marks.mark(marks.turn_ended);
         return reply;
       }},
      {"/thumbnail",
       {"GET"},
       [&](const Request& r) {
         Response reply = thumbnail_route(thumbnails, default_platform(), r);
         marks.mark(marks.thumbnail_handled);
         return reply;
       }},
      {"/ready",
       {"GET"},
       [&](const Request&) {
         DeferredReply deferred =
             defer_reply(std::chrono::milliseconds(30000), text_reply(503, "too late"));
         marks.promise = deferred.promise;
         marks.mark(marks.job_handed);
         return deferred.response;
       }},
  });
  HttpServer server(router, 0);
  std::thread serving([&] { server.run(); });
  const unsigned short port = server.port();

  for (int round = 1; round <= rounds; ++round) {
    // The job's reply while the turn runs.
    marks.clear();
    fs::copy_file(picture, turned, fs::copy_options::overwrite_existing);
    Clock::time_point job_arrived;
    std::thread waiting([&] { job_arrived = fetch(port, get("/ready")); });
    marks.wait(marks.job_handed);
    std::thread turning([&] { fetch(port, rotate(turned.string())); });
    std::this_thread::sleep_until(marks.wait(marks.turn_started) + 50ms);
    const Clock::time_point fulfilled = Clock::now();
    Response file_reply;
    file_reply.file = FileBody{reply_file.string()};
    marks.promise->fulfil(file_reply);
    waiting.join();
    turning.join();
    const Clock::time_point job_turn_end = *marks.turn_ended;
    const double turn_ms = ms(job_turn_end - *marks.turn_started);

    // A thumbnail made while the turn runs, beside one on the idle server.
    marks.clear();
    fs::copy_file(picture, turned, fs::copy_options::overwrite_existing);
    const fs::path alone = work / "photos" / ("alone-" + std::to_string(round) + ".jpg");
    const fs::path beside = work / "photos" / ("beside-" + std::to_string(round) + ".jpg");
    fs::copy_file(photo, alone, fs::copy_options::overwrite_existing);
    fs::copy_file(photo, beside, fs::copy_options::overwrite_existing);
    Clock::time_point start = Clock::now();
    const double alone_ms =
        ms(fetch(port, get("/thumbnail?size=256&path=" + url_encode(alone.string()))) - start);

    marks.clear();
    Clock::time_point thumbnail_arrived;
    start = Clock::now();
    std::thread asking([&] {
      thumbnail_arrived =
          fetch(port, get("/thumbnail?size=256&path=" + url_encode(beside.string())));
    });
    marks.wait(marks.thumbnail_handled);
    std::thread turning_again([&] { fetch(port, rotate(turned.string())); });
    asking.join();
    turning_again.join();
    const Clock::time_point thumbnail_turn_end = *marks.turn_ended;

    std::printf(
        "round %d turn_ms %.1f job_wait_ms %.2f job_within_turn %d thumbnail_alone_ms %.1f "
        "thumbnail_beside_turn_ms %.1f thumbnail_within_turn %d\n",
        round, turn_ms, ms(job_arrived - fulfilled), job_arrived < job_turn_end ? 1 : 0, alone_ms,
        ms(thumbnail_arrived - start), thumbnail_arrived < thumbnail_turn_end ? 1 : 0);
    std::fflush(stdout);
  }
  server.stop();
  serving.join();
  thumbnails.stop();
  return 0;
}
