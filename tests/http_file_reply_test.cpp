// Files sent as stored over loopback: every byte, whatever the size, in
// several read steps for large pictures, and headers alone for HEAD.

#include <gtest/gtest.h>

#include <random>

#include "platform/platform.h"
#include "routes/front_end.h"
#include "service/router.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using testing::RawReply;
using testing::TempDir;
using testing::TestServer;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

class FileReply : public ::testing::Test {
 protected:
  TempDir program;
  Router app{{{kCatchAllPattern, {"GET"}, [this](const Request& r) {
                 return static_assets(default_platform().style(), catch_all_filename(r),
                                      program.str());
               }}}};
};

TEST_F(FileReply, SendsEveryByteOfFilesOfAnySize) {
  // Sizes around the read step of the reply and well past it.
  const std::size_t sizes[] = {
      0, 1, 4095, 4097, 256 * 1024 - 1, 256 * 1024, 256 * 1024 + 1, 3 * 1024 * 1024 + 12345};
  TestServer server(app);
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string name = "f" + std::to_string(size) + ".bin";
    std::string content = random_bytes(size, static_cast<unsigned>(size));
    program.write(name, content);
    RawReply r = server.request("GET", "/" + name);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-length"], std::to_string(size));
    EXPECT_EQ(r.headers["content-type"], "application/octet-stream");
    EXPECT_TRUE(r.body == content) << "body of " << r.body.size() << " bytes differs";
  }
}

TEST_F(FileReply, HeadOfALargeFileGivesItsLengthAndNoBody) {
  const std::string content = random_bytes(700 * 1024, 7);
  program.write("large.png", content);
  TestServer server(app);
  RawReply r = server.request("HEAD", "/large.png");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["content-length"], std::to_string(content.size()));
  EXPECT_EQ(r.headers["content-type"], "image/png");
  EXPECT_EQ(r.body, "");
  // The connection that follows is served as usual.
  EXPECT_TRUE(server.request("GET", "/large.png").body == content);
}

}  // namespace
}  // namespace mirval
