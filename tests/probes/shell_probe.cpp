// Runs one shell action of the engine over the host's own platform, in a
// process of its own, so that tests can give it a home, a trash, settings
// and a session bus (or none) of their own before GLib first reads them.
//
//   mirval_shell_probe ACTION PROGRAM_DIR PATH_JSON [--hold FILE] [--release FILE] [--wait FILE]
//                      [--settle MS]
//
// --hold keeps FILE open during the action, as the service keeps its
// sockets, without close-on-exec. ACTION is delete, delete-for-good (with
// `permanent` true), wallpaper or reveal; PATH_JSON the request's `path` as
// JSON text, so that values other than text can be tried. The reply goes to
// standard output as the service writes it. After the reply, --release
// creates FILE (a fake file manager may be waiting for it), and --wait waits
// for FILE to appear and then for every child process to be reaped; the
// probe then prints the number of its children left (zombies included).
// --settle gives work that GLib queued on its own threads MS milliseconds
// to happen before the probe ends.
// Exit status 0, or 3 when a wait ran out.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/mirval_engine.h"
#include "json/json_text.h"

namespace {

namespace fs = std::filesystem;

// The children of every thread of this process, as the kernel lists them.
int child_count() {
  int count = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    std::string pid;
    while (in >> pid) ++count;
  }
  return count;
}

bool wait_until(const auto& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr
        << "usage: mirval_shell_probe ACTION PROGRAM_DIR PATH_JSON [--hold FILE] [--release FILE] "
           "[--wait FILE] [--settle MS]\n";
    return 2;
  }
  const std::string action = argv[1];
  std::ofstream held;
  if (argc >= 6 && std::string(argv[4]) == "--hold") held.open(argv[5]);
  mirval::MirvalEngine engine(mirval::Services{}, argv[2]);
  const auto path = nlohmann::ordered_json::parse(argv[3]);
  nlohmann::ordered_json reply;
  if (action == "delete") {
    reply = engine.delete_image(path);
  } else if (action == "delete-for-good") {
    reply = engine.delete_image(path, true);
  } else if (action == "wallpaper") {
    reply = engine.set_as_wallpaper(path);
  } else if (action == "reveal") {
    reply = engine.show_in_explorer(path);
  } else {
    std::cerr << "unknown action " << action << "\n";
    return 2;
  }
  std::cout << mirval::reply_json_text(reply) << std::endl;
  for (int i = 4; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const fs::path file = argv[i + 1];
    if (option == "--hold") {
      continue;
    } else if (option == "--release") {
      std::ofstream{file};
    } else if (option == "--wait") {
      if (!wait_until([&] { return fs::exists(file); })) return 3;
      if (!wait_until([] { return child_count() == 0; })) return 3;
      std::cout << "children: " << child_count() << std::endl;
    } else if (option == "--settle") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[i + 1])));
    }
  }
  return 0;
}
