// A turn of a file that another writer replaces or deletes while the turn
// is being made (a sync tool writing its new version): the other version
// stays, the page hears so in Turkish, and nothing of ours is left.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/engine_test.h"
#include "support/pictures.h"

namespace mirval {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::shown_quarters;
using testing::write_quarters;

class EditMeanwhile : public testing::EngineTest {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(work.path()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(EditMeanwhile, AnotherWritersVersionIsKept) {
  struct Case {
    const char* what;
    const char* suffix;
    bool deleted;
  } cases[] = {
      {"a JPEG replaced by a newer version", ".jpg", false},
      {"a PNG replaced by a newer version", ".png", false},
      {"a JPEG deleted", ".jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = work.sub(std::string("photo") + c.suffix);
    write_quarters(path, 64, 32);
    // Their version: the same picture, taller, written whole beside and
    // renamed over the photo just before ours would take its place.
    const std::string theirs = work.sub(std::string("theirs") + c.suffix);
    write_quarters(theirs, 32, 64);
    const std::string their_bytes = read_file(theirs);
    platform.while_replacing = [&](const std::string& replaced) {
      if (c.deleted) {
        fs::remove(replaced);
        fs::remove(theirs);
      } else {
        fs::rename(theirs, replaced);
      }
    };
    const auto result = engine().rotate_image(path, 90);
    EXPECT_EQ(result["status"], "error");
    EXPECT_EQ(result["message"], "Dosya düzenleme sırasında değişti; hiçbir şey yazılmadı.");
    if (c.deleted) {
      EXPECT_FALSE(fs::exists(path));  // a file deleted meanwhile does not come back
      EXPECT_TRUE(names().empty());
    } else {
      EXPECT_EQ(read_file(path), their_bytes);
      EXPECT_EQ(names(), std::vector<std::string>{std::string("photo") + c.suffix});
    }
    platform.while_replacing = nullptr;
    fs::remove(path);
  }
  // Nobody else: the turn is written.
  const std::string path = work.sub("photo.jpg");
  write_quarters(path, 64, 32);
  EXPECT_EQ(engine().rotate_image(path, 90)["status"], "ok");
  EXPECT_EQ(shown_quarters(path), "BR/WG");
}

}  // namespace
}  // namespace mirval
