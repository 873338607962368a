// Pipes, sockets and devices where a picture's name says a file: opened
// without waiting, refused, and the service goes on. A pipe opened for
// reading waits for a writer, so every call here runs with a bounded wait
// that fails the test and lets the pipe go, instead of hanging.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "imaging/image_library.h"
#include "support/fake_platform.h"
#include "support/http_client.h"
#include "support/served_app.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::FakePlatform;
using testing::RawReply;
using testing::ServedApp;
using testing::TempDir;
using testing::url_encode;

constexpr auto kBound = std::chrono::seconds(30);

// Gives any reader held in open() on the pipe its writer, so a call that
// waits on it returns and the test can end.
void release_readers(const std::string& fifo) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

// Runs `call` on a thread of its own; nullopt (the pipe's readers
// released) when it does not return within the bound.
template <class T>
std::optional<T> within_bound(const std::string& fifo, std::function<T()> call) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(call));
  std::future<T> result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (result.wait_for(kBound) == std::future_status::ready) return result.get();
  for (int i = 0;
       i < 100 && result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
       ++i) {
    release_readers(fifo);
  }
  return std::nullopt;
}

class SpecialFiles : public ::testing::Test {
 protected:
  SpecialFiles() {
    fifo = dir.sub("fifo.jpg");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fifo_drawing = dir.sub("fifo.dwg");
    EXPECT_EQ(::mkfifo(fifo_drawing.c_str(), 0600), 0);
    // A socket bound at a picture's name.
    socket_path = dir.sub("socket.png");
    listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
        << socket_path;
    // A device behind a picture's name.
    fs::create_symlink("/dev/zero", dir.path() / "zero.jpg");
    device = dir.sub("zero.jpg");
  }
  ~SpecialFiles() override {
    release_readers(fifo);
    release_readers(fifo_drawing);
    if (listener >= 0) ::close(listener);
  }

  TempDir dir;
  std::string fifo, fifo_drawing, socket_path, device;
  int listener = -1;
};

TEST_F(SpecialFiles, OpeningForReadingRefusesAllButRegularFilesWithoutWaiting) {
  const std::string photo = dir.write("photo.jpg", "0123456789");
  struct Case {
    std::string path;
    const char* kind;  // in the refusal's text; null: opened
  } cases[] = {
      {photo, nullptr},     {fifo, "a named pipe"},  {socket_path, "a socket"},
      {device, "a device"}, {dir.str(), "a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<OpenedFile> opened =
        within_bound<OpenedFile>(fifo, [&] { return default_platform().open_for_reading(c.path); });
    ASSERT_TRUE(opened) << "open_for_reading waited on what is at the path";
    if (!c.kind) {
      ASSERT_TRUE(opened->status.ok) << opened->status.message;
      EXPECT_EQ(opened->file->metadata().kind, FileKind::regular);
      EXPECT_EQ(opened->file->metadata().size, 10u);
      EXPECT_EQ(opened->file->read_bytes(3, 4), "3456");
      EXPECT_EQ(opened->file->read_bytes(8, 100), "89");
      continue;
    }
    EXPECT_FALSE(opened->status.ok);
    EXPECT_FALSE(opened->file);
    EXPECT_EQ(opened->status.reason, Status::Reason::not_regular_file);
    EXPECT_NE(opened->status.message.find(c.kind), std::string::npos) << opened->status.message;
    EXPECT_NE(opened->status.message.find(c.path), std::string::npos) << opened->status.message;
  }
  // Missing is missing, not a special file.
  OpenedFile missing = default_platform().open_for_reading(dir.sub("yok.jpg"));
  EXPECT_FALSE(missing.status.ok);
  EXPECT_EQ(missing.status.reason, Status::Reason::other);
}

// Through the service: the details, a turn, the stream and the thumbnail
// of a pipe named fifo.jpg in a listed folder each answer at once, and the
// service answers other requests meanwhile.
TEST_F(SpecialFiles, EveryRouteAnswersAPipeAtOnceAndTheServiceGoesOn) {
  TempDir program, cache;
  FakePlatform platform;
  platform.program_dir = program.str();
  platform.cwd = dir.str();
  platform.env["XDG_CACHE_HOME"] = cache.str();
  platform.real_removals_under = cache.str();
  ServedApp served(platform, program.str());
  ASSERT_EQ(served.server.request("GET", "/api/load-folder?path=" + url_encode(dir.str())).status,
            200);

  struct Case {
    const char* what;
    std::string method, target, body;
    std::function<void(const RawReply&)> check;
  } cases[] = {
      {"details: the defaults, as for any file the library cannot open", "GET",
       "/api/get-details?path=" + url_encode(fifo), "",
       [](const RawReply& r) {
         EXPECT_EQ(r.status, 200);
         const auto details = nlohmann::json::parse(r.body);
         EXPECT_EQ(details["width"], 0);
         EXPECT_EQ(details["format"], "JPG");
         EXPECT_EQ(details["colorMode"], "");
       }},
      {"a turn: an error naming the pipe", "POST", "/api/rotate",
       nlohmann::json{{"path", fifo}, {"degrees", 90}}.dump(),
       [&](const RawReply& r) {
         EXPECT_EQ(r.status, 200);
         const auto result = nlohmann::json::parse(r.body);
         EXPECT_EQ(result["status"], "error");
         EXPECT_EQ(result["message"], "a named pipe, not a regular file: '" + fifo + "'");
       }},
      {"a mirror of the device: an error", "POST", "/api/flip",
       nlohmann::json{{"path", device}}.dump(),
       [](const RawReply& r) { EXPECT_EQ(nlohmann::json::parse(r.body)["status"], "error"); }},
      {"the stream: not found", "GET", "/image-stream?path=" + url_encode(fifo), "",
       [](const RawReply& r) {
         EXPECT_EQ(r.status, 404);
         EXPECT_EQ(r.body, "Not Found: not a regular file.");
       }},
      {"the stream of a pipe named like a drawing: the card", "GET",
       "/image-stream?path=" + url_encode(fifo_drawing), "",
       [](const RawReply& r) {
         EXPECT_EQ(r.status, 200);
         EXPECT_EQ(r.headers.at("content-type"), "image/svg+xml");
       }},
      {"the thumbnail: not found", "GET", "/thumbnail?path=" + url_encode(fifo) + "&size=256", "",
       [](const RawReply& r) { EXPECT_EQ(r.status, 404); }},
      {"a viewer rendition: not found", "GET", "/thumbnail?path=" + url_encode(fifo) + "&size=2048",
       "", [](const RawReply& r) { EXPECT_EQ(r.status, 404); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<RawReply> reply = within_bound<RawReply>(fifo, [&] {
      return served.server.request(c.method, c.target, c.body,
                                   c.body.empty() ? "" : "application/json");
    });
    ASSERT_TRUE(reply) << "the service waited on the pipe";
    c.check(*reply);
    // The handler thread is free for the next request.
    std::optional<RawReply> other = within_bound<RawReply>(fifo, [&] {
      return served.server.request("GET", "/api/initial-folder");
    });
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
  }
  // Nothing was written beside the pipe, and it is still a pipe.
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The library on its own, the same for each kind: never waits, refuses.
TEST_F(SpecialFiles, TheImageLibraryRefusesWhatIsNoRegularFile) {
  ImageLibrary& images = default_image_library();
  for (const std::string& path : {fifo, socket_path, device}) {
    SCOPED_TRACE(path);
    std::optional<bool> probed =
        within_bound<bool>(fifo, [&] { return images.probe(path).opened; });
    ASSERT_TRUE(probed);
    EXPECT_FALSE(*probed);
    std::optional<ThumbnailOutcome> thumb =
        within_bound<ThumbnailOutcome>(fifo, [&] { return images.thumbnail(path, {}); });
    ASSERT_TRUE(thumb);
    EXPECT_FALSE(thumb->picture);
    EXPECT_TRUE(thumb->refused);
    std::optional<Status> edited = within_bound<Status>(fifo, [&] {
      return images.edit(default_platform(), path,
                         PictureEdit::moving_pixels(LosslessEdit::turn_clockwise));
    });
    ASSERT_TRUE(edited);
    EXPECT_FALSE(edited->ok);
    EXPECT_EQ(edited->reason, Status::Reason::not_regular_file);
  }
}

}  // namespace
}  // namespace mirval
