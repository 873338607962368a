// The Windows backend's own turns, mirrors and free rotation on BGRA pixels.

#include <gtest/gtest.h>

#include "imaging/bgra_picture.h"

namespace mirval {
namespace {

// A w x h picture whose pixel (x, y) is blue x, green y, red 7, alpha 255.
BgraPicture numbered(int w, int h) {
  // The width is widened to size_t before the multiplications, so the byte count is not worked out
  // in int.
  BgraPicture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = p.at(x, y);
      // A coordinate has to fit in one byte to name its pixel, so w and h may not exceed 256.
      px[0] = static_cast<std::uint8_t>(x);
      px[1] = static_cast<std::uint8_t>(y);
      px[2] = 7;
      px[3] = 255;
    }
  }
  return p;
}

// Where each output pixel came from, as "x,y" of the source, row by row.
std::vector<std::string> sources(const BgraPicture& p) {
  // Only blue and green are read back; a wrong red or alpha would go unseen here.
  std::vector<std::string> out;
  for (int y = 0; y < p.height; ++y) {
    std::string row;
    for (int x = 0; x < p.width; ++x) {
      row += (x ? " " : "") + std::to_string(p.at(x, y)[0]) + "," + std::to_string(p.at(x, y)[1]);
    }
    out.push_back(row);
  }
  return out;
}

TEST(BgraPicture, TurnsAndMirrorsMoveEveryPixel) {
  const BgraPicture p = numbered(3, 2);  // rows "0,0 1,0 2,0" and "0,1 1,1 2,1"
  // A quarter turn swaps the sides: 3 x 2 becomes 2 x 3. Clockwise, the first output row is the
  // left column read from the bottom up, hence "0,1 0,0".
  const struct {
    LosslessEdit edit;
    std::vector<std::string> rows;
  } cases[] = {
      {LosslessEdit::none, {"0,0 1,0 2,0", "0,1 1,1 2,1"}},
      {LosslessEdit::turn_clockwise, {"0,1 0,0", "1,1 1,0", "2,1 2,0"}},
      {LosslessEdit::turn_half, {"2,1 1,1 0,1", "2,0 1,0 0,0"}},
      {LosslessEdit::turn_counter_clockwise, {"2,0 2,1", "1,0 1,1", "0,0 0,1"}},
      {LosslessEdit::mirror_left_right, {"2,0 1,0 0,0", "2,1 1,1 0,1"}},
      {LosslessEdit::mirror_top_bottom, {"0,1 1,1 2,1", "0,0 1,0 2,0"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sources(moved_picture(p, c.edit)), c.rows) << static_cast<int>(c.edit);
  }
}

TEST(BgraPicture, TheOrientationTagAfterAnEditShowsThePictureEdited) {
  const BgraPicture p = numbered(3, 2);
  // Tags 1 to 8 are the EXIF orientations. Editing the stored pixels and showing them by the new
  // tag must equal showing them by the old tag and then editing.
  for (int tag = 1; tag <= 8; ++tag) {
    for (LosslessEdit edit : {LosslessEdit::turn_clockwise, LosslessEdit::turn_half,
                              LosslessEdit::turn_counter_clockwise, LosslessEdit::mirror_left_right,
                              LosslessEdit::mirror_top_bottom}) {
      const BgraPicture shown_then_edited = moved_picture(upright_picture(p, tag), edit);
      const BgraPicture edited_then_shown =
          upright_picture(moved_picture(p, edit), orientation_after(tag, edit));
      EXPECT_EQ(sources(edited_then_shown), sources(shown_then_edited))
          << "tag " << tag << " edit " << static_cast<int>(edit);
    }
  }
}

TEST(BgraPicture, AQuarterRotationIsTheQuarterTurn) {
  const BgraPicture p = numbered(4, 3);
  // A positive angle turns counter-clockwise. The coordinates must match exactly, so a quarter
  // rotation may not blend neighbouring pixels.
  EXPECT_EQ(sources(rotated_picture(p, 90, true)),
            sources(moved_picture(p, LosslessEdit::turn_counter_clockwise)));
  EXPECT_EQ(sources(rotated_picture(p, -90, true)),
            sources(moved_picture(p, LosslessEdit::turn_clockwise)));
}

TEST(BgraPicture, AFreeRotationEnlargesTheCanvasAndFillsTheCorners) {
  BgraPicture p = numbered(20, 10);
  // With one colour inside, blending neighbours still gives 100. No coordinate reaches 255 in a 20
  // x 10 picture, so only the alpha bytes keep that value.
  for (auto& b : p.pixels) b = static_cast<std::uint8_t>(b == 255 ? 255 : 100);  // one colour
  for (bool transparent : {true, false}) {
    const BgraPicture r = rotated_picture(p, 30, transparent);
    // The size is rounded to the nearest pixel, not up, which would give 23 here.
    EXPECT_EQ(r.width, 22);   // 20 cos 30 + 10 sin 30 = 22.3
    EXPECT_EQ(r.height, 19);  // 20 sin 30 + 10 cos 30 = 18.7
    // The canvas corner lies outside the tilted picture, so it shows the fill alone.
    const std::uint8_t* corner = r.at(0, 0);
    EXPECT_EQ(corner[3], transparent ? 0 : 255);
    if (!transparent) {
      EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "black";
    }
    const std::uint8_t* centre = r.at(r.width / 2, r.height / 2);
    EXPECT_EQ(centre[3], 255);
    EXPECT_EQ(centre[0], 100);
    EXPECT_EQ(centre[2], 100);
  }
}

}  // namespace
}  // namespace mirval
