// Serves /api/get-details and /api/rotate on a free loopback port with the
// program's engine, handlers and listener, so the image work can be measured
// beside the program without taking its fixed port. Prints the port on a
// line of its own, then serves until it is killed.
//
// Usage: imaging_server PROGRAM_DIR   (the folder that gets config.json)

#include <cstdio>
#include <exception>

#include "engine/mirval_engine.h"
#include "routes/api_handlers.h"
#include "service/http_server.h"
#include "service/router.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM_DIR\n", argv[0]);
    return 2;
  }
  try {
    mirval::MirvalEngine engine(mirval::Services{}, argv[1]);
    auto on_engine =
        [&engine](mirval::Response (*handler)(mirval::MirvalEngine&, const mirval::Request&)) {
          return [&engine, handler](const mirval::Request& r) { return handler(engine, r); };
        };
    mirval::Router router(
        {{"/api/get-details", {"GET", "POST"}, on_engine(mirval::api_get_details)},
         {"/api/rotate", {"POST"}, on_engine(mirval::api_rotate)}});
    mirval::HttpServer server(router, 0);
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    server.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "imaging_server: %s\n", e.what());
    return 1;
  }
  return 0;
}
