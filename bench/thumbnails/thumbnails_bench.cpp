// Thumbnail figures of the program's own code, one measure per run, so each
// run's peak memory (VmHWM) is that of its measure alone:
//
//   thumbnails_bench cold  FOLDER CACHE      one picture at a time, made and
//                                            stored as a worker makes it
//   thumbnails_bench asked FOLDER CACHE      GET /thumbnail for every picture
//                                            in turn, none in the cache: each
//                                            made by a worker while the
//                                            request waits
//   thumbnails_bench ahead FOLDER CACHE      a listing over HTTP, then the
//                                            time until the pool has made
//                                            every thumbnail at 256 px
//   thumbnails_bench warm  FOLDER CACHE N    N rounds of GET /thumbnail for
//                                            every picture (all in the cache),
//                                            beside GET of a static file of
//                                            the same size from the program
//                                            folder
//   thumbnails_bench storm AHEAD CACHE STORM C
//                                            the pool alone first: a listing
//                                            of AHEAD made ahead, its peak
//                                            memory; then the peak reset and
//                                            GET /thumbnail for every picture
//                                            of STORM (none in the cache)
//                                            from C connections at once, while
//                                            another asks /api/system-tree
//                                            every 20 ms
//
// Prints one line of "key value" pairs. CACHE is the XDG cache folder.
// MIRVAL_BENCH_VECTOR=1 turns libvips's vector code (liborc) back on, which
// the program runs without.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio.hpp>

#include <vips/vips8>
// After vips8, whose headers it needs.
#include <vips/vector.h>

#include "engine/mirval_engine.h"
#include "imaging/image_library.h"
#include "platform/utf8_text.h"
#include "routes/server_app.h"
#include "routes/thumbnail_events.h"
#include "service/http_server.h"
#include "thumbnails/thumbnail_cache.h"
#include "thumbnails/thumbnail_maker.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace mirval;

namespace {

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

std::vector<std::string> pictures(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".jpg") out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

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

// One request on its own connection, the whole reply read; its size, and
// the reply itself where `reply` is given.
std::size_t get(unsigned short port, const std::string& target, std::string* reply = nullptr) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  std::string request =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  asio::write(socket, asio::buffer(request));
  std::string raw;
  boost::system::error_code ec;
  asio::read(socket, asio::dynamic_buffer(raw), ec);
  if (raw.compare(0, 12, "HTTP/1.0 200") != 0) {
    std::fprintf(stderr, "unexpected reply to %s: %.60s\n", target.c_str(), raw.c_str());
    std::exit(1);
  }
  const std::size_t size = raw.size();
  if (reply) *reply = std::move(raw);
  return size;
}

struct Served {
  Served(const std::string& cache, const std::string& program)
      : thumbnails(default_platform(), default_image_library(),
                   {.cache_root = utf8_text(fs_path(cache) / "thumbnails")}),
        engine(Services{.observer = &thumbnail_events}, program),
        app(build_server_app({.platform = default_platform(),
                              .engine = engine,
                              .thumbnails = thumbnails,
                              .program_directory = program,
                              .open_window = [] { return false; }})),
        server(app, 0),
        thread([this] { server.run(); }) {}
  ~Served() {
    server.stop();
    thread.join();
  }
  ThumbnailMaker thumbnails;
  ThumbnailEvents thumbnail_events{thumbnails};
  MirvalEngine engine;
  Router app;
  HttpServer server;
  std::thread thread;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Forgets the peak so far: VmHWM starts again from the resident size now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void vector_as_asked() {
  const char* vector = std::getenv("MIRVAL_BENCH_VECTOR");
  if (vector && std::string(vector) == "1") vips_vector_set_enabled(TRUE);
}

// Latencies in milliseconds: the largest and the 99th percentile.
std::pair<double, double> max_and_p99(std::vector<double> times) {
  if (times.empty()) return {0, 0};
  std::sort(times.begin(), times.end());
  return {times.back(), times[std::min(times.size() - 1, times.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(
        stderr, "usage: %s cold|asked|ahead|warm|storm FOLDER CACHE [ROUNDS | STORM CONNECTIONS]\n",
        argv[0]);
    return 2;
  }
  const std::string mode = argv[1], folder = argv[2], cache = argv[3];
  const std::vector<std::string> files = pictures(folder);

  if (mode == "cold") {
    // What one worker does for one picture: make the 256 px entry, store it.
    ImageLibrary& images = default_image_library();
    images.use_one_thread_per_picture();
    vector_as_asked();
    SharedThumbnailCache store(default_platform(), utf8_text(fs_path(cache) / "thumbnails"),
                               images);
    const Clock::time_point start = Clock::now();
    for (const std::string& file : files) {
      FileMetadata meta = default_platform().file_metadata(file);
      ThumbnailOutcome out = images.thumbnail(file, {256, ThumbnailFormat::png,
                                                     SharedThumbnailCache::entry_text(file, meta)});
      if (!out.picture || !store.store(file, 256, out.picture->bytes)) {
        std::fprintf(stderr, "no thumbnail for %s: %s\n", file.c_str(), out.error.c_str());
        return 1;
      }
    }
    const double s = seconds_since(start);
    std::printf("pictures %zu seconds %.3f per_second %.1f peak_kib %ld\n", files.size(), s,
                files.size() / s, peak_kib());
    return 0;
  }

  const fs::path program = fs::temp_directory_path() /
                           ("mirval-bench-program-" + std::to_string(std::random_device{}()));
  fs::create_directories(program);
  int code = 0;
  {
    Served served(cache, program.string());
    vector_as_asked();
    const unsigned short port = served.server.port();
    if (mode == "storm") {
      if (argc < 6) {
        std::fprintf(stderr, "usage: %s storm AHEAD CACHE STORM CONNECTIONS\n", argv[0]);
        return 2;
      }
      const std::vector<std::string> storm = pictures(argv[4]);
      const std::size_t connections = static_cast<std::size_t>(std::atoi(argv[5]));
      const long idle_kib = peak_kib();
      // The pool on its own: a listing made ahead, nobody asking.
      const Clock::time_point ahead_start = Clock::now();
      get(port, "/api/load-folder?path=" + url_encode(folder) + "&sort=name");
      served.thumbnails.jobs().wait_idle();
      const double ahead_s = seconds_since(ahead_start);
      const long pool_kib = peak_kib();

      reset_peak();
      std::atomic<bool> storming{true};
      std::vector<double> tree_ms;
      std::thread tree([&] {
        while (storming) {
          const Clock::time_point start = Clock::now();
          get(port, "/api/system-tree");
          tree_ms.push_back(seconds_since(start) * 1000);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      });
      std::atomic<std::size_t> next{0}, cards{0};
      std::mutex mutex;
      std::vector<double> thumb_ms;
      const Clock::time_point storm_start = Clock::now();
      std::vector<std::thread> clients;
      for (std::size_t c = 0; c < connections; ++c) {
        clients.emplace_back([&] {
          for (std::size_t i = next++; i < storm.size(); i = next++) {
            const Clock::time_point start = Clock::now();
            std::string reply;
            get(port, "/thumbnail?path=" + url_encode(storm[i]) + "&size=256", &reply);
            const double ms = seconds_since(start) * 1000;
            std::lock_guard<std::mutex> lock(mutex);
            thumb_ms.push_back(ms);
            // The card stood in for a picture made too late.
            if (reply.find("image/svg+xml") != std::string::npos) ++cards;
          }
        });
      }
      for (std::thread& t : clients) t.join();
      const double storm_s = seconds_since(storm_start);
      served.thumbnails.jobs().wait_idle();
      storming = false;
      tree.join();
      const long storm_kib = peak_kib();
      const auto [tree_max, tree_p99] = max_and_p99(tree_ms);
      const auto [thumb_max, thumb_p99] = max_and_p99(thumb_ms);
      std::sort(thumb_ms.begin(), thumb_ms.end());
      const double thumb_median = thumb_ms.empty() ? 0 : thumb_ms[thumb_ms.size() / 2];
      std::printf(
          "ahead %zu ahead_seconds %.2f storm %zu connections %zu storm_seconds %.2f late_cards "
          "%zu "
          "idle_kib %ld pool_kib %ld storm_kib %ld storm_over_pool %.2f tree_requests %zu "
          "tree_max_ms %.1f "
          "tree_p99_ms %.1f thumb_median_ms %.0f thumb_p99_ms %.0f thumb_max_ms %.0f workers %zu "
          "budget_mib %.0f\n",
          files.size(), ahead_s, storm.size(), connections, storm_s, cards.load(), idle_kib,
          pool_kib, storm_kib, static_cast<double>(storm_kib) / pool_kib, tree_ms.size(), tree_max,
          tree_p99, thumb_median, thumb_p99, thumb_max, served.thumbnails.jobs().worker_count(),
          served.thumbnails.budget().total() / 1048576.0);
    } else if (mode == "asked") {
      const Clock::time_point start = Clock::now();
      for (const std::string& file : files)
        get(port, "/thumbnail?path=" + url_encode(file) + "&size=256");
      const double s = seconds_since(start);
      std::printf("pictures %zu seconds %.3f per_second %.1f peak_kib %ld\n", files.size(), s,
                  files.size() / s, peak_kib());
    } else if (mode == "ahead") {
      const Clock::time_point start = Clock::now();
      get(port, "/api/load-folder?path=" + url_encode(folder) + "&sort=name");
      served.thumbnails.jobs().wait_idle();
      const double s = seconds_since(start);
      std::size_t made = 0;
      for (const std::string& file : files) {
        made += fs::exists(served.thumbnails.cache().entry_path(file, 256));
      }
      std::printf("pictures %zu made %zu workers %zu seconds %.3f per_second %.1f peak_kib %ld\n",
                  files.size(), made, served.thumbnails.jobs().worker_count(), s, made / s,
                  peak_kib());
      if (made != files.size()) code = 1;
    } else if (mode == "warm") {
      const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
      // A static file of the same size as a cached entry, for the catch-all route.
      const std::string entry = served.thumbnails.cache().entry_path(files.front(), 256);
      fs::copy_file(entry, program / "same-size.png", fs::copy_options::overwrite_existing);
      std::size_t bytes = 0;
      double thumbs = 0, statics = 0;
      for (int round = 0; round < rounds; ++round) {
        Clock::time_point start = Clock::now();
        for (const std::string& file : files)
          bytes += get(port, "/thumbnail?path=" + url_encode(file) + "&size=256");
        thumbs += seconds_since(start);
        start = Clock::now();
        for (std::size_t i = 0; i < files.size(); ++i) bytes += get(port, "/same-size.png");
        statics += seconds_since(start);
      }
      const double n = static_cast<double>(files.size()) * rounds;
      std::printf(
          "requests %.0f thumbnail_us %.1f static_us %.1f ratio %.2f entry_bytes %ju peak_kib "
          "%ld\n",
          n, thumbs / n * 1e6, statics / n * 1e6, thumbs / statics,
          static_cast<std::uintmax_t>(fs::file_size(entry)), peak_kib());
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      code = 2;
    }
  }
  fs::remove_all(program);
  return code;
}
