#include "shell/app.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

#include "engine/mirval_engine.h"
#include "imaging/image_library.h"
#include "routes/server_app.h"
#include "routes/thumbnail_events.h"
#include "service/http_server.h"
#include "shell/hand_over.h"
#include "thumbnails/thumbnail_cache.h"
#include "thumbnails/thumbnail_maker.h"

namespace mirval {

namespace {

std::atomic<bool> interrupted{false};

extern "C" void on_interrupt(int) { interrupted.store(true); }

// The keep-alive loop: one-second passes until Ctrl+C.
int keep_alive() {
  std::signal(SIGINT, on_interrupt);
  while (!interrupted.load()) std::this_thread::sleep_for(std::chrono::seconds(1));
  return 0;
}

// The window after the server has had its moment to listen; returns the
// program's exit code.
int show_window(Platform& platform) {
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  if (interrupted.load()) return 0;

  if (launch_edge_app(platform)) return keep_alive();
  // The window's own loop runs now: Ctrl+C ends the process as usual there.
  std::signal(SIGINT, SIG_DFL);
  if (interrupted.load()) return 0;
  if (platform.run_web_view(kWindowTitle, root_address(), kWindowWidth, kWindowHeight)) return 0;
  std::cerr << "MIRVAL: pencere açılamadı; görüntüleyici " << root_address()
            << " adresinde çalışıyor (kapatmak için Ctrl+C)." << std::endl;
  return keep_alive();
}

}  // namespace

std::string root_address() { return "http://127.0.0.1:" + std::to_string(PORT) + "/"; }

bool launch_edge_app(Platform& platform) {
  for (const std::string& candidate : platform.browser_candidates()) {
    if (!platform.exists(candidate)) continue;
    std::vector<std::string> args = platform.browser_extra_arguments();
    args.push_back("--app=" + root_address());
    args.push_back("--user-data-dir=" + platform.browser_profile_folder());
    // A candidate that exists counts as launched even if it fails to start:
    // the service keeps running and the page can be opened by hand.
    platform.start_process(candidate, args);
    return true;
  }
  return false;
}

int run_app(Platform& platform) {
  // The program's fixed parts. They live as long as the process: the
  // service's threads (the server thread, which runs its I/O, and its
  // handler thread) may be mid-request when main returns, so none is ever
  // destroyed.
  const std::string* CURRENT_DIR = new std::string(platform.program_directory());
  ImageLibrary& images = default_image_library();
  ThumbnailMaker* thumbnails = new ThumbnailMaker(
      platform, images, {.cache_root = SharedThumbnailCache::default_root(platform)});
  ThumbnailEvents* thumbnail_events = new ThumbnailEvents(*thumbnails);
  const Services services{.platform = platform, .images = images, .observer = thumbnail_events};
  MirvalEngine* engine = new MirvalEngine(services, *CURRENT_DIR);
  const Router* server_app = new Router(
      build_server_app({.platform = platform,
                        .engine = *engine,
                        .thumbnails = *thumbnails,
                        .program_directory = *CURRENT_DIR,
                        .open_window = [&platform] { return open_another_window(platform); }}));

  // Ctrl+C from the very start ends the program with success, as it does in
  // the keep-alive loop.
  std::signal(SIGINT, on_interrupt);
  // The port is taken here, on the main thread, so that a launch that finds
  // it taken knows at once: it hands its argument to the program running
  // there, which opens the window, and ends. Where what holds the port does
  // not answer so, the window opens on the root address all the same.
  HttpServer* server = nullptr;
  try {
    server = new HttpServer(*server_app, PORT);
  } catch (const std::exception&) {
    if (hand_over_to_running_program(platform, PORT)) {
      thumbnails->stop();
      return 0;
    }
  }
  if (server != nullptr) {
    std::thread([server] { server->run(); }).detach();
    // The page is served first. Beside it, what an earlier run's writes
    // left half done (the settings, the thumbnail cache) goes: only files
    // older than this run, so none being written now. A launch that handed
    // over sweeps nothing, since the running program may be writing there
    // at this very moment. Then the image library loads its modules; the
    // first picture the page asks for waits for that alone.
    std::thread([engine, thumbnails, &images] {
      engine->remove_stale_settings_temporaries();
      thumbnails->cache().remove_temporaries_older_than(engine->started());
      images.start();
    }).detach();
  }
  const int code = show_window(platform);
  // The thumbnail workers finish the pictures in their hands, so no
  // half-written file stays in the cache; the rest of the queue is dropped.
  thumbnails->stop();
  return code;
}

}  // namespace mirval
