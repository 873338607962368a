// Serves /api/load-folder on a free loopback port with the program's engine,
// handler and listener, so the listing can be measured beside the program
// without taking its fixed port. Prints the port on a line of its own, then
// serves until it is killed.
//
// Usage: listing_server PROGRAM_DIR   (the folder that gets config.json)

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
    mirval::Router router(
        {{"/api/load-folder", {"GET", "POST"}, [&engine](const mirval::Request& r) {
            return mirval::api_load_folder(engine, r);
          }}});
    mirval::HttpServer server(router, 0);
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    server.run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "listing_server: %s\n", e.what());
    return 1;
  }
  return 0;
}
