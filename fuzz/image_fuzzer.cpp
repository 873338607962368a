// The image-library seam on fuzzed bytes, as the program calls it: the
// details' probe, a thumbnail from the file and one from the bytes in
// memory (an embedded preview), each with a memory budget, and an edit of
// the file, which the budget bounds too. Its promises are checked: a
// thumbnail is a PNG no larger than asked, the budget is given back whole,
// an edit that succeeds leaves a picture that opens, one that fails leaves
// the file as it was, and nothing is left beside it.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "imaging/image_library.h"
#include "imaging/pixel_budget.h"

namespace {

using mirval::fuzz::check;

// Far below the program's own, so each input stays quick under the sanitizers.
constexpr std::uint64_t kBudget = 48 << 20;

// A folder of this process's own, so what an edit leaves beside its input
// can be seen.
const std::filesystem::path& scratch_folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path dir = std::filesystem::path(mirval::fuzz::scratch_path("-image"));
    std::filesystem::create_directories(dir);
    return dir;
  }();
  return folder;
}

std::string read_back(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void check_thumbnail(const mirval::ThumbnailOutcome& out, int side) {
  if (!out.picture) {
    check(!out.error.empty());
    return;
  }
  check(out.picture->mime_type == "image/png");
  check(std::string_view(out.picture->bytes).substr(0, 8) == "\x89PNG\r\n\x1A\n");
  check(out.picture->width >= 1 && out.picture->width <= side);
  check(out.picture->height >= 1 && out.picture->height <= side);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mirval::ImageLibrary& images = mirval::default_image_library();
  images.use_one_thread_per_picture();
  images.limit_memory(kBudget);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mirval::ImageLibrary& images = mirval::default_image_library();
  const std::string path = (scratch_folder() / "input.picture").string();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  const mirval::ImageProbe probe = images.probe(path);
  if (!probe.opened) check(probe.width == 0 && probe.pixel_mode.empty());

  static mirval::MemoryBudget budget(kBudget);
  mirval::ThumbnailSpec wanted;
  wanted.longest_side = 64;
  wanted.budget = &budget;
  wanted.time_limit = std::chrono::seconds(2);
  check_thumbnail(images.thumbnail(path, wanted), 64);
  check_thumbnail(images.thumbnail_of_bytes(bytes, wanted), 64);
  check(budget.taken() == 0);

  // The first byte picks the edit, so every kind is reached.
  using mirval::LosslessEdit;
  using mirval::PictureEdit;
  const PictureEdit edits[] = {PictureEdit::moving_pixels(LosslessEdit::turn_clockwise),
                               PictureEdit::moving_pixels(LosslessEdit::turn_half),
                               PictureEdit::moving_pixels(LosslessEdit::mirror_left_right),
                               PictureEdit::moving_pixels(LosslessEdit::mirror_top_bottom),
                               PictureEdit::rotation(30)};
  const PictureEdit edit = edits[size == 0 ? 0 : data[0] % 5];
  const mirval::Status edited = images.edit(mirval::default_platform(), path, edit);
  if (edited.ok) {
    check(images.probe(path).opened);
  } else {
    check(!edited.message.empty());
    check(read_back(path) == bytes);
  }
  for (const auto& entry : std::filesystem::directory_iterator(scratch_folder())) {
    check(entry.path().filename() == "input.picture");
  }
  return 0;
}
