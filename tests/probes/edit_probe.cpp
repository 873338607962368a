// Edits one picture file with the program's own image library and platform,
// for tests that must run the edit inside a mount namespace of their own
// (a read-only bind mount, a full file system). Prints the outcome's text on
// one line and exits 0 when the edit was written, 1 when it failed.
//
// Usage: mirval_edit_probe PATH EDIT   (EDIT: cw, half, ccw, mirror, flip, or degrees)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/image_library.h"

int main(int argc, char** argv) {
  using mirval::LosslessEdit;
  using mirval::PictureEdit;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH EDIT\n", argv[0]);
    return 2;
  }
  const std::string op = argv[2];
  PictureEdit edit = op == "cw"     ? PictureEdit::moving_pixels(LosslessEdit::turn_clockwise)
                     : op == "half" ? PictureEdit::moving_pixels(LosslessEdit::turn_half)
                     : op == "ccw"
                         ? PictureEdit::moving_pixels(LosslessEdit::turn_counter_clockwise)
                     : op == "mirror" ? PictureEdit::moving_pixels(LosslessEdit::mirror_left_right)
                     : op == "flip"   ? PictureEdit::moving_pixels(LosslessEdit::mirror_top_bottom)
                                      : PictureEdit::rotation(std::strtod(op.c_str(), nullptr));
  mirval::Status result =
      mirval::default_image_library().edit(mirval::default_platform(), argv[1], edit);
  std::printf("%s\n", result.ok ? "ok" : result.message.c_str());
  return result.ok ? 0 : 1;
}
